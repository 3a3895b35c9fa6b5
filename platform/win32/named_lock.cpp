#include "platform/win32/named_lock.h"

namespace vorn::platform {

namespace {

// WAIT_ABANDONED: the owner ended while holding the lock; the waiter owns it now.
bool Owns(DWORD waitResult) { return waitResult == WAIT_OBJECT_0 || waitResult == WAIT_ABANDONED; }

}  // namespace

void AcquireLock(NamedLock& lock) { WaitForSingleObject(lock.mutex, INFINITE); }

bool TryAcquireLock(NamedLock& lock) { return Owns(WaitForSingleObject(lock.mutex, 0)); }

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
