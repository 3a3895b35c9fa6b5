// The board's mutexes in its shared memory. The owner that died mid-change
// leaves the board state as it is, and it is taken as it is.
#include "sim/robust_mutex.h"

#include "os/posix/robust_mutex.h"

namespace qmxsim {

namespace os = vorn::os;

bool InitRobustMutex(RobustMutex& robust, uint64_t, uint32_t) {
    return os::posix::InitRobustMutex(robust.mutex, PTHREAD_MUTEX_DEFAULT);
}

bool LockRobust(RobustMutex& robust) { return os::Got(os::posix::LockRobust(robust.mutex)); }

TryLockResult TryLockRobust(RobustMutex& robust) {
    switch (os::posix::TryLockRobust(robust.mutex)) {
        case os::MutexTake::kTaken:
        case os::MutexTake::kTakenFromDead: return TryLockResult::kLocked;
        case os::MutexTake::kBroken: return TryLockResult::kBroken;
        case os::MutexTake::kBusy: break;
    }
    return TryLockResult::kBusy;
}

void UnlockRobust(RobustMutex& robust) { os::posix::UnlockRobust(robust.mutex); }

void ForgetBoardMutexes(uint64_t) {}

}  // namespace qmxsim
