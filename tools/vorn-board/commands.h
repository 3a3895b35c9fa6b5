// The commands of vorn-board, each group adding its subcommands to the tool.
#ifndef VORN_BOARD_COMMANDS_H
#define VORN_BOARD_COMMANDS_H

#include "tool_cli.h"

namespace vorn_board {

void AddStatusCommand(vorn_tools::Tool& tool);
void AddSwitchCommand(vorn_tools::Tool& tool);
void AddHopperCommand(vorn_tools::Tool& tool);
void AddMeterCommand(vorn_tools::Tool& tool);
void AddResetCommand(vorn_tools::Tool& tool);
void AddSramCommand(vorn_tools::Tool& tool);
void AddFailCommand(vorn_tools::Tool& tool);
void AddJournalCommand(vorn_tools::Tool& tool);
void AddTraceCommand(vorn_tools::Tool& tool);

}  // namespace vorn_board

#endif
