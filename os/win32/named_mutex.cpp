/*
 * Hands out a named mutex unless another user made it, and turns wait results into MutexTake
 * values.
 */
#include "os/win32/named_mutex.h"

#include "os/win32/object_owner.h"

namespace vorn::os::win32 {

HANDLE OpenOwnedMutex(const std::string& name, std::string& error) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error = name + " cannot be created or opened (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    // An existing name also yields a handle; only the last error, read before another call changes
    // it, tells.
    if (GetLastError() == ERROR_ALREADY_EXISTS) error = ForeignOwner(mutex, name);
    // Text already in `error` would count as a refusal, so it must come in empty.
    if (!error.empty()) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

MutexTake TakeOfWait(DWORD waitResult) {
    switch (waitResult) {
        case WAIT_OBJECT_0: return MutexTake::kTaken;
        case WAIT_ABANDONED: return MutexTake::kTakenFromDead;
        case WAIT_TIMEOUT: return MutexTake::kBusy;
        default: return MutexTake::kBroken;
    }
}

}  // namespace vorn::os::win32
