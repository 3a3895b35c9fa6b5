// vorn-board: look at and play with the simulated board from a shell.
#include "commands.h"
#include "driver_library.h"
#include "record_replay.h"
#if defined(VORN_BOARD_SERVE)
#include "serve_command.h"
#endif
#include "results.h"

int main(int argc, char** argv) {
    vorn_tools::BindDriverLibrary(true, "", argv);
    vorn_tools::SeparateResultsFromLibraryLines(argc, argv);
    vorn_tools::Tool tool("vorn-board", "vorn-board: look at and operate the simulated board");
    tool.App().require_subcommand(1);
    tool.App().footer(
        "Environment: QMXSIM_BOARD (board name), QMXSIM_STATE_DIR or QMXSIM_SRAM_FILE (SRAM file).\n"
        "Numbers may be decimal or 0x hexadecimal.\n"
        "Exit status: 0 success, 1 the operation failed, 2 usage error.");
    vorn_board::AddStatusCommand(tool);
    vorn_board::AddSwitchCommand(tool);
    vorn_board::AddHopperCommand(tool);
    vorn_board::AddMeterCommand(tool);
    vorn_board::AddSramCommand(tool);
    vorn_board::AddFailCommand(tool);
    vorn_board::AddJournalCommand(tool);
    vorn_board::AddTraceCommand(tool);
    vorn_board::AddResetCommand(tool);
    vorn_board::AddRecordCommand(tool);
    vorn_board::AddReplayCommand(tool);
#if defined(VORN_BOARD_SERVE)
    vorn_board::AddServeCommand(tool);
#endif
    return tool.Run(argc, argv);
}
