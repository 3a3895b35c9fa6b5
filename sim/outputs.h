// The output word driven by port writes, and its history of changes. All under
// the board lock.
#ifndef QMXSIM_OUTPUTS_H
#define QMXSIM_OUTPUTS_H

#include "sim/board_layout.h"

namespace qmxsim {

void OutputsReset(Board& board);
// Drives output port `port` (byte `port` of the word); changes reach the
// history, the meters and the hopper motors.
void WriteOutputPort(Board& board, int port, uint8_t data, uint64_t now);
int ReadOutputHistory(const Board& board, uint64_t after_seq, qmxsim_output_change* out, int max);
void ClearOutputHistory(Board& board);

}  // namespace qmxsim

#endif
