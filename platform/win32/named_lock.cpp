#include "platform/win32/named_lock.h"

#include "platform/win32/object_owner.h"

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

Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs) { return TakeOf(WaitForSingleObject(lock.mutex, timeoutMs)); }

void ReleaseLock(NamedLock& lock) { ReleaseMutex(lock.mutex); }

namespace win32 {

HANDLE OpenOwnedMutex(const std::string& name, std::string& error) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!mutex) {
        error = name + " cannot be created or opened (error " + std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) error = ForeignOwner(mutex, name);
    if (!error.empty()) {
        CloseHandle(mutex);
        return nullptr;
    }
    return mutex;
}

NamedLock* OpenNamedLock(const std::string& name, std::string& error) {
    HANDLE mutex = OpenOwnedMutex(name, error);
    return mutex ? new NamedLock{mutex} : nullptr;
}

void CloseNamedLock(NamedLock* lock) {
    if (!lock) return;
    CloseHandle(lock->mutex);
    delete lock;
}

}  // namespace win32
}  // namespace vorn::platform
