// vorn-board record and replay: a session on the board as JSON Lines (the
// journal of driver requests and the input changes, on the board clock), and
// its input side played back against a new run.
#ifndef VORN_BOARD_RECORD_REPLAY_H
#define VORN_BOARD_RECORD_REPLAY_H

#include "commands.h"

namespace vorn_board {

int Record(const Words& words);
int Replay(const Words& words);

}  // namespace vorn_board

#endif
