#include "platform/win32/named_lock.h"

#include "os/win32/named_mutex.h"
#include "platform/os_take.h"

namespace vorn::platform {

namespace {

// WAIT_ABANDONED: the owner ended while holding the lock; the waiter owns it now.
Take Wait(NamedLock& lock, DWORD timeoutMs) {
    return TakeOf(os::win32::TakeOfWait(WaitForSingleObject(lock.mutex, timeoutMs)));
}

}  // namespace

// A wait without a time limit has no other outcome that is examined.
Take AcquireLock(NamedLock& lock) {
    Take take = Wait(lock, INFINITE);
    return take == Take::kBusy ? Take::kTaken : take;
}

Take TryAcquireLock(NamedLock& lock) { return Wait(lock, 0); }

Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs) { return Wait(lock, timeoutMs); }

void ReleaseLock(NamedLock& lock) { ReleaseMutex(lock.mutex); }

namespace win32 {

NamedLock* OpenNamedLock(const std::string& name, std::string& error) {
    HANDLE mutex = os::win32::OpenOwnedMutex(name, error);
    return mutex ? new NamedLock{mutex} : nullptr;
}

void CloseNamedLock(NamedLock* lock) {
    if (!lock) return;
    CloseHandle(lock->mutex);
    delete lock;
}

}  // namespace win32
}  // namespace vorn::platform
