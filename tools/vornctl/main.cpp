// vornctl: the board test menu on the command line, for technicians and developers.
#include <cstring>

#include "driver_library.h"
#include "vornctl.h"

namespace {

// Looked for before parsing: the driver must be chosen before the library loads.
bool AskedForSimulator(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    vorn_tools::BindDriverLibrary(AskedForSimulator(argc, argv), VORNCTL_SIM_BUILD_DIR, argv);
    vorn_tools::SeparateResultsFromLibraryLines(argc, argv);
    vorn_tools::Tool tool("vornctl", "vornctl: test the I/O board through the library, command by command");
    vornctl::Options options;
    CLI::App& app = tool.App();
    app.add_flag("--sim", options.sim, "use the simulated board (bound before the library loads)");
    app.add_flag("--init", options.init,
                 "DeviceInit before the command and DeviceDeinit after it (when no game has started the board)");
    app.require_subcommand(1);
    app.footer(
        "The library prints its own progress lines on standard output (on standard error with --json).\n"
        "Without a driver library (libQMXLIB.so on the library path, QMXLIB.dll on Windows) the board commands\n"
        "exit 1.\n"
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
