// Electromechanical meters wired to outputs: one step per on-pulse that lasts
// at least the meter's minimum width. All under the board lock.
#ifndef QMXSIM_METERS_H
#define QMXSIM_METERS_H

#include "sim/board_layout.h"

namespace qmxsim {

void MetersReset(Board& board);
void WireMeter(Board& board, int meter, int output, uint32_t min_on_ms, uint64_t now);
void MetersOnOutputChange(Board& board, uint32_t old_word, uint32_t new_word, uint64_t now);
qmxsim_meter_state MeterState(const Board& board, int meter);

}  // namespace qmxsim

#endif
