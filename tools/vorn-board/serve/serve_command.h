// vorn-board serve: the front panel of the simulated board in a browser.
#ifndef VORN_BOARD_SERVE_SERVE_COMMAND_H
#define VORN_BOARD_SERVE_SERVE_COMMAND_H

#include "tool_cli.h"

namespace vorn_board {

void AddServeCommand(vorn_tools::Tool& tool);

}  // namespace vorn_board

#endif
