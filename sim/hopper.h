// Coin hoppers: a motor on an output pushes coins past an exit sensor wired to
// a switch input. Coins leave at the configured rate while the motor runs; a
// run that stops part-way keeps its progress toward the next coin. All under
// the board lock; `now` is board time.
#ifndef QMXSIM_HOPPER_H
#define QMXSIM_HOPPER_H

#include "sim/board_layout.h"

namespace qmxsim {

void HoppersReset(Board& board);
bool IsValidHopperConfig(const qmxsim_hopper_config& config);
void ConfigureHopper(Board& board, int hopper, const qmxsim_hopper_config& config, uint64_t now);
void RemoveHopper(Board& board, int hopper, uint64_t now);
void FillHopper(Board& board, int hopper, int32_t coins, uint64_t now);
// false for an unknown fault.
bool SetHopperFault(Board& board, int hopper, int fault, uint32_t value, uint64_t now);
qmxsim_hopper_state HopperState(const Board& board, int hopper, uint64_t now);

// Starts or stops motors after the output word changed.
void HoppersOnOutputChange(Board& board, uint64_t now);
uint64_t HoppersNextDue(const Board& board);
void RunHoppersDue(Board& board, uint64_t now);
// The input word as the hopper sensors pull it: bit 0 where a sensor is made.
uint32_t HopperSensorLevels(const Board& board);

}  // namespace qmxsim

#endif
