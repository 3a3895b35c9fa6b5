// Exports of subsystems that reach this branch later: referenced weakly, so
// the bench builds before they land and reports their figures as not measured.
#ifndef VORN_BENCH_PENDING_EXPORTS_H
#define VORN_BENCH_PENDING_EXPORTS_H

#include "libvorn.h"

#pragma weak DeviceInit
#pragma weak DebounceSet
#pragma weak MeterSet
#pragma weak MeterAdd
#pragma weak PayoutDeviceSet
#pragma weak Payout
#pragma weak PayoutInProgress
#pragma weak PayoutStatus

namespace vorn::bench {

inline bool Available(const void* function) { return function != nullptr; }

}  // namespace vorn::bench

#endif
