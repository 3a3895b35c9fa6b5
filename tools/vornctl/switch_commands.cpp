// switches [--watch] [--latches]: the 32 switch inputs with transition counters.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

// Set by the signal handler and polled by the watch loop. It is at namespace scope because a
// signal handler can't capture anything.
std::atomic<bool> interrupted{false};

// ReadSwitch counts from 1 but the counters count from 0, hence both n and index. Ports run
// downwards: switch 1 is port 3 bit 0, switch 10 is port 2 bit 1 and switch 32 is port 0 bit 7.
std::vector<Report> SwitchRows(bool latches) {
    std::vector<Report> rows;
    for (int n = 1; n <= 32; ++n) {
        int index = n - 1;
        Report row;
        row.Add("switch", n).Add("port", 3 - index / 8).Add("bit", index % 8);
        row.Add("made", ReadSwitch(n) ? "yes" : "no");
        // A latched reading re-arms the latch: a game polling it may miss that press.
        if (latches) row.Add("latched", ReadSwitch(n | 0x4000) ? "yes" : "no");
        row.Add("closes", static_cast<int64_t>(SwitchCloses(index)));
        row.Add("opens", static_cast<int64_t>(SwitchOpens(index)));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

void AddSwitchCommands(CLI::App& app, const Options& options, int& exitCode) {
    auto* command = app.add_subcommand("switches", "Show the 32 switch inputs and their transition counters");
    static bool watch = false, latches = false;
    command->add_flag("--watch", watch, "redraw twice a second until interrupted");
    command->add_flag("--latches", latches, "also show (and re-arm) the latches");
    command->callback([&] {
        DeviceSession session(options);
        if (!watch) {
            PrintRows(SwitchRows(latches), options.json);
            exitCode = 0;
            return;
        }
        // Replaces the default action, which would end the process at once. The loop finishes its
        // round instead, and the session's destructor still runs.
        std::signal(SIGINT, [](int) { interrupted = true; });
        bool terminal = isatty(STDOUT_FILENO);
        while (!interrupted) {
            // Moves the cursor home and clears the screen, so each table replaces the last.
            // Redirected output gets no control codes.
            if (terminal) std::printf("\x1b[H\x1b[J");
            PrintRows(SwitchRows(latches), options.json);
            std::fflush(stdout);
            SleepMs(500);
        }
        exitCode = 0;
    });
}

}  // namespace vornctl
