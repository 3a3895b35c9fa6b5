// vorn-guard: a process that has started the device and stays, so that the
// machine's watchdog never goes with a game. The library's watchdog is the
// lamp thread of a process that called DeviceInit (the others' lamp threads
// stand by to take it over): it finds, every tick, what a killed process left
// (a hopper motor running, a meter thread's pulses, the lamp thread itself)
// and repairs it. With no such process on the machine nothing does.
//
// The guard calls DeviceInit and waits for SIGTERM or Ctrl-C. It never calls
// DeviceDeinit, which would close the device under the game: at its exit the
// library detaches as in any process and a stand-by takes the lamps over.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "descriptors.h"
#include "driver_library.h"
#include "interruption.h"
#include "libvorn.h"
#include "ready.h"
#include "results.h"
#include "tool_cli.h"

namespace {

using vorn_tools::Failure;
using vorn_tools::InterruptionGuard;

constexpr const char* kDriverEntry = "QMX_CTLCODE";

// Looked for before parsing: the driver and where the library's lines go are
// settled before the library prints or loads anything more.
bool OnLine(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return true;
    }
    return false;
}

void SendLibraryLinesAway(int argc, char** argv) {
    if (!OnLine(argc, argv, "--quiet")) {
        vorn_tools::SeparateResultsFromLibraryLines(argc, argv);
        return;
    }
    int null = vorn_tools::OpenNullDevice();
    if (null < 0) return;
    vorn_tools::SendLibraryLinesTo(null);
    vorn_tools::CloseDescriptor(null);
}

// Without a driver the library answers every request itself, and a guard
// would guard nothing; it also finds none when the library did not attach
// (it says why on standard error).
void RequireDriver() {
    if (vorn_tools::DriverFunction(vorn_tools::LoadedDriverLibrary(), kDriverEntry)) return;
    throw Failure(std::string("no driver library: ") + vorn_tools::kDriverLibraryFile + " is not in " +
                  vorn_tools::kDriverSearchPlaces +
                  " (or the library did not attach, as a line above says); nothing to guard");
}

std::string InitFailure(int32_t result) {
    const char* meaning = result == 1   ? "the board's open request failed"
                          : result == 2 ? "the registration of the event callback failed"
                                        : "unknown result";
    return "DeviceInit failed with " + std::to_string(result) + " (" + meaning + "); the machine has no guard";
}

const char* SignalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

int Guard(bool json) {
    RequireDriver();
    // From before DeviceInit: a SIGTERM at any moment ends the guard through
    // the library's normal detach.
    InterruptionGuard interruption;
    int32_t result = DeviceInit();
    if (result != 0) throw Failure(InitFailure(result));
    vorn_tools::StreamRecord(json, {{"event", "started"}},
                             "vorn-guard: device started; guarding the machine until SIGTERM or Ctrl-C");
    if (!vorn_guard::TellServiceManagerReady())
        vorn_tools::Complain("could not tell the service manager (NOTIFY_SOCKET)");
    InterruptionGuard::WaitForOne();
    const char* signal = SignalName(InterruptionGuard::Signal());
    vorn_tools::StreamRecord(json, {{"event", "stopped"}, {"signal", signal}},
                             std::string("vorn-guard: stopped by ") + signal +
                                 "; the lamps go to another started process, if any");
    return vorn_tools::kSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
    vorn_tools::BindDriverLibrary(OnLine(argc, argv, "--sim"), VORN_GUARD_SIM_BUILD_DIR, argv);
    SendLibraryLinesAway(argc, argv);
    vorn_tools::Tool tool("vorn-guard",
                          "vorn-guard: start the device and stay, so that the library's watchdog runs with no game");
    CLI::App& app = tool.App();
    bool sim = false, quiet = false;
    app.add_flag("--sim", sim, "use the simulated board (bound before the library loads)");
    app.add_flag("--quiet", quiet,
                 "discard the library's own lines (DeviceInit's, and those of the repairs this process makes)");
    app.footer(
        "Start it before the game, as the game's user: the library's machine-wide objects are the user's own.\n"
        "It runs until SIGTERM or Ctrl-C (on Windows also Ctrl-Break or a closed console window), then\n"
        "prints one line and exits 0; it never closes the device (DeviceDeinit).\n"
        "Prints a line when started and one when stopped (JSON Lines with --json: {\"event\": \"started\"},\n"
        "{\"event\": \"stopped\", \"signal\": string}); the library's own lines go to standard output, to\n"
        "standard error with --json, nowhere with --quiet.\n"
        "Exit status: 0 stopped by a signal, 1 no driver or DeviceInit failed, 2 usage error.");
    tool.OnRun(&app, [&tool] { return Guard(tool.Json()); });
    int exitCode = tool.Run(argc, argv);
    std::fflush(stdout);
    return exitCode;
}
