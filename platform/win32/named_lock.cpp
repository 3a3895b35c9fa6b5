#include "platform/win32/named_lock.h"

namespace vorn::platform {

namespace {

// WAIT_ABANDONED: the owner ended while holding the lock; the waiter owns it now.
Take TakeOf(DWORD waitResult) {
    if (waitResult == WAIT_OBJECT_0) return Take::kTaken;
    return waitResult == WAIT_ABANDONED ? Take::kTakenFromDead : Take::kBusy;
}

}  // namespace

// A wait without a time limit has no other outcome that is examined.
Take AcquireLock(NamedLock& lock) {
    Take take = TakeOf(WaitForSingleObject(lock.mutex, INFINITE));
    return take == Take::kBusy ? Take::kTaken : take;
}

Take TryAcquireLock(NamedLock& lock) { return TakeOf(WaitForSingleObject(lock.mutex, 0)); }

void ReleaseLock(NamedLock& lock) { ReleaseMutex(lock.mutex); }

namespace win32 {

NamedLock* OpenNamedLock(const std::string& name) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) return nullptr;
    return new NamedLock{mutex};
}

void CloseNamedLock(NamedLock* lock) {
    if (!lock) return;
    CloseHandle(lock->mutex);
    delete lock;
}

}  // namespace win32
}  // namespace vorn::platform
