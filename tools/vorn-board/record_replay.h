// vorn-board record and replay: a session on the board as JSON Lines (the
// journal of driver requests and the input changes, on the board clock), and
// its input side played back against a new run.
#ifndef VORN_BOARD_RECORD_REPLAY_H
#define VORN_BOARD_RECORD_REPLAY_H

#include "tool_cli.h"

namespace vorn_board {

void AddRecordCommand(vorn_tools::Tool& tool);
void AddReplayCommand(vorn_tools::Tool& tool);

}  // namespace vorn_board

#endif
