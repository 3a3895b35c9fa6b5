// vorn-board record and replay: a session on the board as JSON Lines (the
// journal of driver requests and the input changes, on the board clock), and
// its input side played back against a new run.
#ifndef VORN_BOARD_RECORD_REPLAY_H
#define VORN_BOARD_RECORD_REPLAY_H

#include <string>
#include <vector>

#include "tool_cli.h"

namespace vorn_board {

// The words after the command's name.
using Words = std::vector<std::string>;

// A command line that cannot be carried out (exit 2).
struct UsageError {
    std::string message;
};

int Record(const Words& words);
int Replay(const Words& words);

// record FILE [--for MS] and replay FILE [--now] [--timeout MS].
void AddRecordReplayCommands(vorn_tools::Tool& tool);

}  // namespace vorn_board

#endif
