// switches [--watch] [--latches]: the 32 inputs with their counters;
// monitor: every switch edge as it happens.
#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>

#include "descriptors.h"
#include "interruption.h"
#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSwitches = 32;
constexpr int kLatched = 0x4000;

const char* const kCountersHelp =
    "made_count is SwitchOpens(n-1): the library counts the input bit falling to 0, that is the contacts\n"
    "closing (it starts at 1). opened_count is SwitchCloses(n-1): the bit rising to 1, the contacts\n"
    "opening (the first start counts each switch that is open then once).";

Json SwitchRows(bool latches) {
    Json rows = Json::array();
    for (int n = 1; n <= kSwitches; ++n) {
        int index = n - 1;
        Json row = {{"switch", n}, {"port", 3 - index / 8}, {"bit", index % 8}, {"made", ReadSwitch(n) == 1}};
        // A latched reading re-arms the latch: a game polling it may miss that press.
        if (latches) row["latched"] = ReadSwitch(n | kLatched) == 1;
        row["made_count"] = SwitchOpens(index);
        row["opened_count"] = SwitchCloses(index);
        rows.push_back(row);
    }
    return rows;
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The library's counters and input image, read until two readings of the
// counters agree around the image, so that the image belongs to them.
struct InputSnapshot {
    std::array<uint32_t, kSwitches> made{}, opened{};
    uint32_t word = 0;  // bit n-1 = switch n, 0 = made
};

InputSnapshot TakeSnapshot() {
    auto counters = [](InputSnapshot& s) {
        for (int i = 0; i < kSwitches; ++i) {
            s.made[i] = SwitchOpens(i);
            s.opened[i] = SwitchCloses(i);
        }
    };
    for (;;) {
        InputSnapshot first, second;
        counters(first);
        first.word = static_cast<uint32_t>(dio_readdword(0));
        counters(second);
        if (first.made == second.made && first.opened == second.opened) return first;
    }
}

std::string DefaultName(int n) {
    return "port" + std::to_string(3 - (n - 1) / 8) + ".bit" + std::to_string((n - 1) % 8);
}

void AddSwitchesCommand(Tool& tool, const Options& options) {
    struct Args {
        bool watch = false, latches = false;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(
        tool.App(), "switches", "Show the 32 switch inputs and their counters",
        R"({"switches": [{"switch", "port", "bit": int, "made": bool, "latched": bool (with --latches), )"
        R"("made_count", "opened_count": int}]}; with --watch JSON Lines of {"time_ms": number, "switches": [...]})");
    command->footer(command->get_footer() + "\n" + kCountersHelp);
    command->add_flag("--watch", args->watch, "show them again twice a second until interrupted (see monitor for edges)");
    command->add_flag("--latches", args->latches,
                      "also show the latches (each reading re-arms them, taking the press from a game)");
    tool.OnRun(command, [&tool, &options, args] {
        RequireStartedDevice(options);
        DeviceSession session(options);
        if (!args->watch) {
            Json rows = SwitchRows(args->latches);
            vorn_tools::Report(tool.Json(), {{"switches", rows}},
                               [&](FILE* out) { std::fputs(vorn_tools::PlainText(rows).c_str(), out); });
            return 0;
        }
        vorn_tools::InterruptionGuard interruption;
        bool terminal = !tool.Json() && vorn_tools::IsTerminal(vorn_tools::kStandardOutput);
        auto start = Clock::now();
        while (!interruption.Interrupted()) {
            Json rows = SwitchRows(args->latches);
            std::string text = (terminal ? "\x1b[H\x1b[J" : "") + vorn_tools::PlainText(rows);
            text.pop_back();
            vorn_tools::StreamRecord(tool.Json(), {{"time_ms", MsSince(start)}, {"switches", rows}}, text);
            SleepMs(500);
        }
        return 0;
    });
}

void AddMonitorCommand(Tool& tool, const Options& options) {
    struct Args {
        std::vector<std::string> names;
        std::vector<int> only;
        double seconds = 0;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(
        tool.App(), "monitor",
        "Print every switch edge as it happens, from the library's counters (no edge missed, no latch taken)",
        R"(JSON Lines, one edge a line: {"time_ms": number (since the start), "switch": int, "name": string, "made": bool})");
    command->add_option("--name", args->names, "name a switch, N=TEXT (repeatable); default portP.bitB");
    command->add_option("--switch", args->only, "only these switches (1..32, repeatable)")->check(CLI::Range(1, kSwitches));
    command->add_option("--seconds", args->seconds, "stop after this long (default: until interrupted)")
        ->check(CLI::Range(0.0, 31536000.0));
    tool.OnRun(command, [&tool, &options, args] {
        std::map<int, std::string> names;
        for (int n = 1; n <= kSwitches; ++n) names[n] = DefaultName(n);
        for (const std::string& entry : args->names) {
            auto equals = entry.find('=');
            int n = 0;
            if (equals == std::string::npos || !CLI::detail::lexical_cast(entry.substr(0, equals), n) || n < 1 ||
                n > kSwitches) {
                throw vorn_tools::UsageError("--name takes N=TEXT with N 1..32, not " + entry);
            }
            names[n] = entry.substr(equals + 1);
        }
        uint32_t watched = args->only.empty() ? 0xFFFFFFFFu : 0;
        for (int n : args->only) watched |= 1u << (n - 1);

        RequireStartedDevice(options);
        DeviceSession session(options);
        vorn_tools::InterruptionGuard interruption;
        auto start = Clock::now();
        InputSnapshot last = TakeSnapshot();
        vorn_tools::Complain("monitoring switch edges (Ctrl-C ends)");
        while (!interruption.Interrupted() && (args->seconds == 0 || MsSince(start) < args->seconds * 1000)) {
            InputSnapshot now = TakeSnapshot();
            double time = MsSince(start);
            for (int i = 0; i < kSwitches; ++i) {
                uint32_t edges = (now.made[i] - last.made[i]) + (now.opened[i] - last.opened[i]);
                if (edges == 0 || !(watched >> i & 1u)) continue;
                // The edges alternate and the last one left the level the image shows.
                bool madeNow = (now.word >> i & 1u) == 0;
                for (uint32_t k = edges; k-- > 0;) {
                    bool made = (k % 2 == 0) ? madeNow : !madeNow;
                    char text[160];
                    std::snprintf(text, sizeof text, "%12.3f ms  switch %2d  %-6s %s", time, i + 1,
                                  made ? "made" : "open", names[i + 1].c_str());
                    vorn_tools::StreamRecord(
                        tool.Json(), {{"time_ms", time}, {"switch", i + 1}, {"name", names[i + 1]}, {"made", made}}, text);
                }
            }
            last = now;
            SleepMs(1);
        }
        return 0;
    });
}

}  // namespace

void AddSwitchCommands(Tool& tool, const Options& options) {
    AddSwitchesCommand(tool, options);
    AddMonitorCommand(tool, options);
}

}  // namespace vornctl
