// Robust process-shared pthread mutexes: a mutex whose holder thread ends (or
// whose process is killed) is handed to the next taker with EOWNERDEAD, made
// consistent again at once and reported as taken from the dead.
#ifndef VORN_OS_POSIX_ROBUST_MUTEX_H
#define VORN_OS_POSIX_ROBUST_MUTEX_H

#include <pthread.h>

#include <cstdint>

#include "os/mutex_take.h"

namespace vorn::os::posix {

// Whether the thread sanitizer follows a mutex's takes and lets-go. A mutex
// that guards no memory, whose holder may end without letting go (a mark of
// life), is kept out of its view, which cannot follow such a hand-over.
enum class Sanitizer : uint8_t { kFollows, kBlind };

// `type`: PTHREAD_MUTEX_RECURSIVE, PTHREAD_MUTEX_ERRORCHECK or PTHREAD_MUTEX_DEFAULT.
bool InitRobustMutex(pthread_mutex_t& mutex, int type);

// Waits without a limit: kBusy only where the mutex is of the error-checking
// type and held by the caller; kBroken when beyond repair.
MutexTake LockRobust(pthread_mutex_t& mutex);
MutexTake TryLockRobust(pthread_mutex_t& mutex, Sanitizer sanitizer = Sanitizer::kFollows);
// Waits at most `timeoutMs`; kBusy when the wait ran out.
MutexTake LockRobustWithin(pthread_mutex_t& mutex, uint32_t timeoutMs, Sanitizer sanitizer = Sanitizer::kFollows);
void UnlockRobust(pthread_mutex_t& mutex, Sanitizer sanitizer = Sanitizer::kFollows);

}  // namespace vorn::os::posix

#endif
