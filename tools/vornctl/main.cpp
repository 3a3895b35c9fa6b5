// vornctl: the board test menu on the command line, for technicians and developers.
#include "vornctl.h"

int main(int argc, char** argv) {
    vornctl::ReexecOnSimulatorIfAsked(argc, argv);
    vorn_tools::SeparateResultsFromLibraryLines(argc, argv);
    vorn_tools::Tool tool("vornctl", "vornctl: test the I/O board through the library, command by command");
    vornctl::Options options;
    CLI::App& app = tool.App();
    app.add_flag("--sim", options.sim, "use the simulated board (restarts on it before the library loads)");
    app.add_flag("--init", options.init,
                 "DeviceInit before the command and DeviceDeinit after it (when no game has started the board)");
    app.require_subcommand(1);
    app.footer(
        "The library prints its own progress lines on standard output (on standard error with --json).\n"
        "Without a driver library (libQMXLIB.so on the library path) the board commands exit 1.\n"
        "Exit status: 0 success, 1 the operation failed, 2 usage error.");
    vornctl::AddDeviceCommands(tool, options);
    vornctl::AddSwitchCommands(tool, options);
    vornctl::AddOutputCommands(tool, options);
    vornctl::AddMeterCommands(tool, options);
    vornctl::AddPayoutCommands(tool, options);
    vornctl::AddSramCommands(tool, options);
    int exitCode = tool.Run(argc, argv);
    std::fflush(stdout);
    return exitCode;
}
