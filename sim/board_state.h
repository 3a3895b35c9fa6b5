// The board's power-on state and the reset of the world around it.
#ifndef QMXSIM_BOARD_STATE_H
#define QMXSIM_BOARD_STATE_H

#include <string>

#include "sim/board_layout.h"

namespace qmxsim {

// Fills a zeroed Board (fresh shared memory); false if its locks cannot be made.
bool PowerOnBoard(Board& board, const std::string& name, const std::string& sram_path);
// Everything but the SRAM contents and the driver side; under the board lock.
void ResetWorld(Board& board, uint64_t now);

}  // namespace qmxsim

#endif
