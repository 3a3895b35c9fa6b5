// Process-shared robust mutexes: a process killed while holding one never
// blocks the board; the next owner repairs it and carries on.
#ifndef QMXSIM_ROBUST_MUTEX_H
#define QMXSIM_ROBUST_MUTEX_H

#include <cstdint>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace qmxsim {

#if defined(_WIN32)
// A mutex of the system, named after its board and index: Windows keeps no
// mutex in shared memory.
struct RobustMutex {
    uint64_t board_instance;
    uint32_t index;
    uint32_t reserved;
};
#else
struct RobustMutex {
    pthread_mutex_t mutex;
};
#endif

// `board_instance` and `index` tell the mutex apart from every other board
// mutex of the machine, past and present.
bool InitRobustMutex(RobustMutex& mutex, uint64_t board_instance, uint32_t index);
// false only when the mutex is beyond repair.
bool LockRobust(RobustMutex& mutex);
enum class TryLockResult { kLocked, kBusy, kBroken };
// kBusy also when the calling thread holds the mutex itself.
TryLockResult TryLockRobust(RobustMutex& mutex);
void UnlockRobust(RobustMutex& mutex);
// Lets go of this process's hold on the system objects of a board it no longer
// maps (nothing to do where the mutexes live in the board itself).
void ForgetBoardMutexes(uint64_t board_instance);

}  // namespace qmxsim

#endif
