// The frame every exported function runs in: attach and detach, the shared
// block, the driver binding and the serialised driver call.
#ifndef VORN_FRAME_FRAME_H
#define VORN_FRAME_FRAME_H

#include <atomic>
#include <cstdint>

#include "driver/driver_records.h"
#include "frame/shared_state.h"
#include "platform/platform.h"

// Thread-locals of the library's hot paths. Inside a shared library the
// default model costs a call per access; the initial-exec model is one load.
#if defined(__ELF__)
#define VORN_THREAD_LOCAL thread_local __attribute__((tls_model("initial-exec")))
#else
#define VORN_THREAD_LOCAL thread_local
#endif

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
namespace internal {
extern std::atomic<SharedIoState*> readyState;  // the block while Ready(), else null
extern SharedIoState* state;                    // kept past a detach at process exit
}  // namespace internal

// Between a successful attach and the detach; exports do nothing otherwise.
// Inline: every export asks, and most queries are a single load besides.
inline bool Ready() { return internal::readyState.load(std::memory_order_acquire) != nullptr; }

// The block when Ready(), else null: for a query that is one load of the
// block besides, the readiness and the block's address in one load.
inline SharedIoState* StateIfReady() { return internal::readyState.load(std::memory_order_acquire); }

inline SharedIoState& State() { return *internal::state; }

// The only way to the driver: serialised by the driver lock.
int32_t CallDriver(uint32_t code, uint32_t access, void* request);

// The driver lock, taken directly only by device start-up and shutdown
// (after the state lock).
void AcquireDriverLock();
void ReleaseDriverLock();

// Sleeping across processes on a word of the shared block: until it moves on
// from `seen`, or TickMs() reaches `dueTick` (UINT64_MAX: no limit); may
// return early. The word moves on, waking every sleeper, with AdvanceAndWake.
void SleepWhileUnchanged(platform::WakeWord& word, uint32_t seen, uint64_t dueTick);
void AdvanceAndWake(platform::WakeWord& word);

// Answers every request when the driver library or its entry is missing.
int32_t VORN_CDECL DriverEntryStub(uint32_t code, uint32_t access, void* request);

}  // namespace vorn::frame

#endif
