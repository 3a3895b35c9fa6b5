#include "platform/posix/named_lock.h"

#include <cerrno>

#include "platform/posix/real_time_deadline.h"

namespace vorn::platform {

namespace {

bool InitRobustRecursiveMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// A lock left by an owner that died is ours now; make it usable again.
Take TakeResult(NamedLock& lock, int result) {
    if (result == 0) return Take::kTaken;
    if (result != EOWNERDEAD) return Take::kBusy;
    pthread_mutex_consistent(lock.mutex);
    return Take::kTakenFromDead;
}

}  // namespace

// A wait has no other outcome on a robust recursive lock that is always made
// consistent again.
Take AcquireLock(NamedLock& lock) {
    Take take = TakeResult(lock, pthread_mutex_lock(lock.mutex));
    return take == Take::kBusy ? Take::kTaken : take;
}

Take TryAcquireLock(NamedLock& lock) { return TakeResult(lock, pthread_mutex_trylock(lock.mutex)); }

// The thread sanitizer's timed lock does not take a lock that it returns with
// EOWNERDEAD as held (its plain and try locks do): in its builds the wait is
// made of tries.
#if defined(__SANITIZE_THREAD__)
Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs) {
    const uint64_t deadline = MonotonicNs() + uint64_t{timeoutMs} * 1000000u;
    for (;;) {
        Take take = TryAcquireLock(lock);
        if (Got(take) || MonotonicNs() >= deadline) return take;
        SleepUntilNs(MonotonicNs() + 200000u);
    }
}
#else
Take AcquireLockWithin(NamedLock& lock, uint32_t timeoutMs) {
    timespec deadline = posix::RealTimeAfter(timeoutMs);
    int result;
    do {
        result = pthread_mutex_timedlock(lock.mutex, &deadline);
    } while (result == EINTR);
    return TakeResult(lock, result);
}
#endif

void ReleaseLock(NamedLock& lock) { pthread_mutex_unlock(lock.mutex); }

namespace posix {

NamedLock* CreateNamedLock(const std::string& shmName, std::string& error) {
    auto* lock = new NamedLock;
    if (!CreateShm(shmName, sizeof(pthread_mutex_t), lock->mapping, error)) {
        delete lock;
        return nullptr;
    }
    lock->mutex = static_cast<pthread_mutex_t*>(lock->mapping.address);
    if (!InitRobustRecursiveMutex(lock->mutex)) {
        error = shmName + " cannot hold a robust recursive mutex";
        CloseNamedLock(lock);
        RemoveShm(shmName);
        return nullptr;
    }
    return lock;
}

NamedLock* OpenNamedLock(const std::string& shmName, std::string& error) {
    auto* lock = new NamedLock;
    if (!OpenShm(shmName, sizeof(pthread_mutex_t), lock->mapping, error)) {
        delete lock;
        return nullptr;
    }
    lock->mutex = static_cast<pthread_mutex_t*>(lock->mapping.address);
    return lock;
}

void CloseNamedLock(NamedLock* lock) {
    if (!lock) return;
    UnmapShm(lock->mapping);
    delete lock;
}

}  // namespace posix
}  // namespace vorn::platform
