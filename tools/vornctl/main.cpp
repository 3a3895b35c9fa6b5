// vornctl: the board test menu on the command line, for technicians and developers.
#include <cstdio>

#include "vornctl.h"

int main(int argc, char** argv) {
    // Both calls look at the raw arguments ahead of the parser. The restart goes first, since work
    // done before it would be lost with the old process image.
    vornctl::ReexecOnSimulatorIfAsked(argc, argv);
    vornctl::SeparateResultsFromLibraryLines(argc, argv);
    CLI::App app{"vornctl: test the I/O board through the library, command by command"};
    vornctl::Options options;
    int exitCode = 0;
    bool onSimulator = false;  // acted on before parsing, by the restart
    app.add_flag("--sim", onSimulator, "use the simulated board (restarts on it before the library loads)");
    app.add_flag("--json", options.json, "print results as JSON");
    app.add_flag("--init", options.init, "DeviceInit before the command and DeviceDeinit after it "
                                         "(when no game has started the board)");
    // Exactly one command per run; "add" is nested under meter and does not count.
    app.require_subcommand(1);
    // The commands take options and exitCode by reference: parse fills in the flags, and the
    // callbacks it runs set the exit code.
    vornctl::AddDeviceCommands(app, options, exitCode);
    vornctl::AddSwitchCommands(app, options, exitCode);
    vornctl::AddOutputCommands(app, options, exitCode);
    vornctl::AddMeterCommands(app, options, exitCode);
    vornctl::AddPayoutCommands(app, options, exitCode);
    vornctl::AddSramCommands(app, options, exitCode);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // A request for help also arrives as a ParseError, with exit code 0.
        return app.exit(error);
    }
    std::fflush(stdout);
    std::fflush(vornctl::ResultStream());
    return exitCode;
}
