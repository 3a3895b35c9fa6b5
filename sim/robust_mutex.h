// Process-shared robust mutexes: a process killed while holding one never
// blocks the board; the next owner repairs it and carries on.
#ifndef QMXSIM_ROBUST_MUTEX_H
#define QMXSIM_ROBUST_MUTEX_H

#include <pthread.h>

namespace qmxsim {

bool InitRobustMutex(pthread_mutex_t& mutex);
// false only when the mutex is beyond repair.
bool LockRobust(pthread_mutex_t& mutex);
enum class TryLockResult { kLocked, kBusy, kBroken };
TryLockResult TryLockRobust(pthread_mutex_t& mutex);
void UnlockRobust(pthread_mutex_t& mutex);

}  // namespace qmxsim

#endif
