/*
 * Wraps pthread mutexes that work across processes and outlive a holder's death: both lock paths
 * turn EOWNERDEAD into an ordinary successful lock.
 */
#include "sim/robust_mutex.h"

#include <cerrno>

namespace qmxsim {

bool InitRobustMutex(RobustMutex& robust, uint64_t, uint32_t) {
    pthread_mutex_t& mutex = robust.mutex;
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    // The chain stops at the first failure, so the mutex is initialised only with both attributes
    // set.
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(&mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

bool LockRobust(RobustMutex& robust) {
    pthread_mutex_t& mutex = robust.mutex;
    int result = pthread_mutex_lock(&mutex);
    // EOWNERDEAD means the lock is now held; unlocking it without marking it consistent would
    // leave the mutex ENOTRECOVERABLE for good.
    if (result == EOWNERDEAD) {
        // The owner died mid-change; the board state it left is taken as it is.
        pthread_mutex_consistent(&mutex);
        return true;
    }
    return result == 0;
}

TryLockResult TryLockRobust(RobustMutex& robust) {
    pthread_mutex_t& mutex = robust.mutex;
    int result = pthread_mutex_trylock(&mutex);
    if (result == 0) return TryLockResult::kLocked;
    if (result == EOWNERDEAD) {
        pthread_mutex_consistent(&mutex);
        return TryLockResult::kLocked;
    }
    // EBUSY and any other error count as busy.
    return result == ENOTRECOVERABLE ? TryLockResult::kBroken : TryLockResult::kBusy;
}

void UnlockRobust(RobustMutex& robust) { pthread_mutex_unlock(&robust.mutex); }

void ForgetBoardMutexes(uint64_t) {}

}  // namespace qmxsim
