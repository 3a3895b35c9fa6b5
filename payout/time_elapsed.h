// The one test behind every payout timer.
#ifndef VORN_PAYOUT_TIME_ELAPSED_H
#define VORN_PAYOUT_TIME_ELAPSED_H

#include <cstdint>

namespace vorn::payout {

// True once `limit` ms have passed since tick `start`, at tick `now`; a limit
// of 0 has always run out. A start later than now (a counter that went back)
// counts as start 0 with now moved on by the distance to the counter's end.
// The elapsed time is compared, not start + limit, so that a huge limit
// (a caller's "never") cannot wrap round to one that has run out.
constexpr bool TimeElapsed(uint64_t now, uint64_t start, uint64_t limit) {
    if (start > now) {
        now += UINT64_MAX - start;
        start = 0;
    }
    return now - start >= limit;
}

// The first tick from `now` on at which TimeElapsed holds; `now` when it
// holds already, UINT64_MAX when no tick of the counter reaches it.
constexpr uint64_t ElapsesAt(uint64_t now, uint64_t start, uint64_t limit) {
    if (TimeElapsed(now, start, limit)) return now;
    if (start > now) {
        // Until the counter reaches start, start counts as 0 and the ticks
        // are moved on by the counter's rest; from start on, as usual.
        uint64_t rest = UINT64_MAX - start;
        if (limit - rest < start) return limit - rest;
    }
    return limit > UINT64_MAX - start ? UINT64_MAX : start + limit;
}

}  // namespace vorn::payout

#endif
