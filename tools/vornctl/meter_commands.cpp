// meter M --output O --step S; meter M add UNITS [--output O --step S].
#include <chrono>
#include <memory>

#include "interruption.h"
#include "libvorn.h"
#include "thread_census.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr double kPulseCycleS = 0.16;  // 80 ms on, 80 ms off

struct MeterArgs {
    int meter = 0;
    int output = 0;
    int step = 0;
    uint32_t units = 0;
    double timeoutS = 0;
};

void AddConfigOptions(CLI::App* command, MeterArgs& args) {
    command->add_option("--output", args.output, "output that drives the meter, 1..32 or 255")
        ->check(vorn_tools::OutputNumber());
    command->add_option("--step", args.step, "units one pulse stands for, 1..65535")->check(CLI::Range(1, 65535));
}

// The casts lose nothing, as the parser holds both values within 16 bits.
void Configure(const MeterArgs& args) {
    MeterEntry entry{static_cast<uint16_t>(args.output), static_cast<uint16_t>(args.step)};
    MeterSet(args.meter, &entry);
}

// MeterAdd, then the wait until the units are out. The library's meter thread
// runs in the process whose addition found none running and ends by itself
// once no meter has a whole step pending; when it is this process's (the
// addition started it), it dies with this process, so vornctl stays until it
// has ended. Returns whether vornctl waited for it.
bool AddAndWaitForDelivery(const MeterArgs& args) {
    std::set<long> before = ThreadsBeforeMeterAdd();
    MeterAdd(args.meter, args.units);
    std::set<long> candidates = MeterThreadCandidates(before);
    if (candidates.empty()) return false;  // another process's thread pulses them, or ours is done
    vorn_tools::InterruptionGuard interruption;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(args.timeoutS);
    while (!AnyHasEnded(candidates)) {
        if (interruption.Interrupted()) {
            throw vorn_tools::Failure(
                "interrupted: the meter thread finishes the pulse in flight and stops; "
                "units not yet pulsed stay pending");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw vorn_tools::Failure(
                "the meter thread still pulses after the timeout; the units not yet pulsed "
                "stay pending when vornctl leaves");
        }
        SleepMs(5);
    }
    return true;
}

}  // namespace

void AddMeterCommands(Tool& tool, const Options&) {
    auto args = std::make_shared<MeterArgs>();
    CLI::App* meter = tool.Command(tool.App(), "meter", "Configure a meter (MeterSet), or add units to it",
                                   R"({"meter": int, "output": int, "step": int})");
    meter->add_option("M", args->meter, "meter 0..31")->required()->check(CLI::Range(0, 31));
    AddConfigOptions(meter, *args);
    tool.OnRun(meter, [&tool, args] {
        if (!args->output || !args->step)
            throw vorn_tools::UsageError("meter M needs --output and --step, or the add command");
        RequireDriver();
        Configure(*args);
        vorn_tools::Report(tool.Json(), {{"meter", args->meter}, {"output", args->output}, {"step", args->step}});
        return 0;
    });

    CLI::App* add = tool.Command(
        *meter, "add", "Add units (MeterAdd) and wait until the meter thread has pulsed them",
        R"({"meter": int, "units": int, "waited": bool (the meter thread ran in vornctl and has ended)})");
    add->footer(add->get_footer() +
                "\nThe meter thread pulses every meter with a whole step pending, 80 ms on and 80 ms off, and ends "
                "when none has;\nunits of a meter without a step (never configured) stay pending. Ctrl-C stops "
                "after the pulse in flight.");
    add->add_option("UNITS", args->units, "units to add, 0..4294967295")->required();
    AddConfigOptions(add, *args);
    add->add_option("--timeout", args->timeoutS,
                    "give up waiting after this many seconds (default: the pulses' time, and 10 s)")
        ->check(CLI::Range(0.0, 1e9));
    tool.OnRun(add, [&tool, args] {
        if ((args->output != 0) != (args->step != 0)) throw vorn_tools::UsageError("--output and --step go together");
        RequireDriver();
        if (args->output) Configure(*args);
        if (args->timeoutS == 0)
            args->timeoutS = 10 + (double(args->units) / (args->step ? args->step : 1) + 2) * kPulseCycleS * 2;
        bool waited = AddAndWaitForDelivery(*args);
        vorn_tools::Report(tool.Json(), {{"meter", args->meter}, {"units", args->units}, {"waited", waited}});
        return 0;
    });
}

}  // namespace vornctl
