// The board's shared memory as the system keeps it: one object per board name,
// created and powered on by the first process that asks, opened by the others,
// and retired by a power-off, after which the name gives a fresh board.
#ifndef QMXSIM_BOARD_MEMORY_H
#define QMXSIM_BOARD_MEMORY_H

#include <string>

#include "sim/board_layout.h"

namespace qmxsim {

// Maps the board called `name`, powering it on if it is new. QMXSIM_OK, or
// QMXSIM_E_NO_BOARD when it can be neither created nor used (a board of
// another layout holds the name).
int CreateOrOpenBoard(const std::string& name, Board** out);
void UnmapBoard(Board* board);
// Marks the board called `name` powered off for the processes that map it, if
// it exists; this process does not map it.
void TellProcessesPoweredOff(const std::string& name);
// From now on `name` gives a fresh board; the processes that map the old one
// keep it until they let go. false if the name cannot be retired.
bool RetireBoardName(const std::string& name);

}  // namespace qmxsim

#endif
