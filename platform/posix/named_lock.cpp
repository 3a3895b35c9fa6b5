#include "platform/posix/named_lock.h"

#include <memory>

#include "os/posix/robust_mutex.h"
#include "platform/os_take.h"

namespace vorn::platform {

namespace {

pthread_mutex_t& MutexOf(NamedLock& lock) { return lock.object.mutexes[0]; }

}  // namespace

// A wait has no other outcome on a robust recursive lock that is always made
// consistent again.
Take AcquireLock(NamedLock& lock) {
    Take take = TakeOf(os::posix::LockRobust(MutexOf(lock)));
    return take == Take::kBusy ? Take::kTaken : take;
}

Take TryAcquireLock(NamedLock& lock) { return TakeOf(os::posix::TryLockRobust(MutexOf(lock))); }

Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs) {
    return TakeOf(os::posix::LockRobustWithin(MutexOf(lock), timeoutMs));
}

void ReleaseLock(NamedLock& lock) { os::posix::UnlockRobust(MutexOf(lock)); }

namespace posix {

NamedLock* CreateNamedLock(const std::string& shmName, std::string& error) {
    auto lock = std::make_unique<NamedLock>();
    bool made = os::posix::CreateRobustMutexObject(shmName, 1, PTHREAD_MUTEX_RECURSIVE, lock->object, error);
    return made ? lock.release() : nullptr;
}

NamedLock* OpenNamedLock(const std::string& shmName, std::string& error) {
    auto lock = std::make_unique<NamedLock>();
    return os::posix::OpenRobustMutexObject(shmName, 1, lock->object, error) ? lock.release() : nullptr;
}

void CloseNamedLock(NamedLock* lock) {
    if (!lock) return;
    os::posix::CloseRobustMutexObject(lock->object);
    delete lock;
}

}  // namespace posix
}  // namespace vorn::platform
