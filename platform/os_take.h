// The platform's Take for what a mutex of the system layer found.
#ifndef VORN_PLATFORM_OS_TAKE_H
#define VORN_PLATFORM_OS_TAKE_H

#include "os/mutex_take.h"
#include "platform/platform.h"

namespace vorn::platform {

// A mutex beyond repair, or a wait that failed, is busy to every taker.
inline Take TakeOf(os::MutexTake take) {
    switch (take) {
        case os::MutexTake::kTaken: return Take::kTaken;
        case os::MutexTake::kTakenFromDead: return Take::kTakenFromDead;
        case os::MutexTake::kBusy:
        case os::MutexTake::kBroken: break;
    }
    return Take::kBusy;
}

}  // namespace vorn::platform

#endif
