// What taking a machine-wide mutex found, on every system.
#ifndef VORN_OS_MUTEX_TAKE_H
#define VORN_OS_MUTEX_TAKE_H

#include <cstdint>

namespace vorn::os {

enum class MutexTake : uint8_t {
    kBusy,           // a living thread holds it (a try, or a wait that ran out)
    kTaken,          // it was free
    kTakenFromDead,  // its holder ended without letting go: what it guarded may be half changed
    kBroken,         // beyond repair, or the wait itself failed
};
inline bool Got(MutexTake take) { return take == MutexTake::kTaken || take == MutexTake::kTakenFromDead; }

}  // namespace vorn::os

#endif
