// The board clock: CLOCK_MONOTONIC nanoseconds (plus an offset that keeps it
// monotonic after manual stepping), or a manually stepped time.
#ifndef QMXSIM_BOARD_CLOCK_H
#define QMXSIM_BOARD_CLOCK_H

#include <cstdint>

#include "sim/board_layout.h"

namespace qmxsim {

uint64_t MonotonicNs();
uint64_t BoardNow(const Board& board);
// Both under the board lock.
void SetManualClock(Board& board, bool manual);
void SetManualNow(Board& board, uint64_t now_ns);

}  // namespace qmxsim

#endif
