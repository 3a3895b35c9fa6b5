// The frame every exported function runs in: attach and detach, the shared
// block, the driver binding and the serialised driver call.
#ifndef VORN_FRAME_FRAME_H
#define VORN_FRAME_FRAME_H

#include <cstdint>

#include "frame/driver_records.h"
#include "frame/shared_state.h"

namespace vorn::frame {

#if defined(_WIN32)
constexpr const char* kDriverLibraryName = "QMXLIB.dll";
#else
constexpr const char* kDriverLibraryName = "libQMXLIB.so";
#endif
constexpr const char* kDriverEntryName = "QMX_CTLCODE";
constexpr const char* kDriverLockName = "VORN_QMX_Libray_Call_Mutex";
constexpr const char* kStateLockName = "VORN_IO_Libray_Call_Mutex";
constexpr const char* kSharedBlockName = "VORN_IO_Shared_State";

struct AttachOptions {
    const char* namePrefix = "";                     // separates instances (tests)
    const char* driverLibrary = kDriverLibraryName;  // loaded through the system's search
    DriverEntry entryOverride = nullptr;             // bound instead of loading a library
};

// Opens the locks and the shared block and binds the driver entry (or the
// stub). False when the locks or the block cannot be had.
bool Attach(const AttachOptions& options);
// Closes the handles. At process exit the mappings stay until the process ends,
// so a host thread still inside a call never touches unmapped memory.
void Detach(bool processExit);
// Between a successful attach and the detach; exports do nothing otherwise.
bool Ready();

SharedIoState& State();

// The only way to the driver: serialised by the driver lock.
int32_t CallDriver(uint32_t code, uint32_t access, void* request);

// The driver lock, taken directly only by device start-up and shutdown
// (after the state lock).
void AcquireDriverLock();
void ReleaseDriverLock();

// Answers every request when the driver library or its entry is missing.
int32_t VORN_CDECL DriverEntryStub(uint32_t code, uint32_t access, void* request);

}  // namespace vorn::frame

#endif
