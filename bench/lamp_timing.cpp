// Lamp timing from the simulated board's output history: the lamp thread's
// tick and the flash periods of generators 0..4, once on an idle machine and
// once while 8 host threads hammer ReadSwitch and OutputOn. The floor of the
// tick is what a 5 ms sleep of the platform gives a thread in the same run.
// Recording starts before the lamp thread does, so every flip's tick is known
// (bench/lamp_flips.h) and the tick is the slope of flip time over flip tick.
#include <cmath>
#include <string>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/lamp_flips.h"
#include "bench/load_threads.h"
#include "bench/results.h"
#include "bench/sleep_floor.h"
#include "libvorn.h"
#include "platform/platform.h"

namespace vorn::bench {

namespace {

constexpr int kHammerThreads = 8;
constexpr int32_t kHammerSwitch = 5;
constexpr int32_t kHammerOutput = 20;

struct Phase {
    GeneratorFlips generators;
    double sleepFloorNs = 0;
};

void EmitPhaseRows(const Phase& phase, const char* condition, bool judged) {
    TickFit fit = FitTick(phase.generators.flips[0]);
    const std::string when = std::string(", ") + condition;
    const double offBy = std::fabs(fit.meanTickNs - kNominalTickNs) / kNominalTickNs;
    EmitRow({"Lamp tick mean" + when, FormatDuration(fit.meanTickNs),
             "SleepMs(5), timers tightened " + FormatDuration(phase.sleepFloorNs),
             FormatRatio(fit.meanTickNs / phase.sleepFloorNs), judged ? "within 1% of 5 ms" : "-",
             judged ? Verdict(offBy <= 0.01) : ""});
    EmitRow({"Lamp tick p99 deviation of a 3-4 tick interval" + when, FormatDuration(fit.p99DeviationNs), "", "", "-",
             ""});
    EmitRow({"Lamp tick drift per 1,000 ticks" + when, FormatDuration((fit.meanTickNs - kNominalTickNs) * 1000),
             "SleepMs(5) " + FormatDuration((phase.sleepFloorNs - kNominalTickNs) * 1000), "", "-", ""});
    for (int g = 0; g < kGenerators; ++g) {
        double period = MeanPeriodNs(phase.generators.flips[g]);
        double ratio = period / NominalPeriodNs(g);
        EmitRow({"Generator " + std::to_string(g) + " period" + when, FormatDuration(period),
                 "table " + FormatDuration(NominalPeriodNs(g)), FormatRatio(ratio), judged ? "within 1%" : "-",
                 judged ? Verdict(std::fabs(ratio - 1) <= 0.01) : ""});
    }
}

}  // namespace

int RunLampTiming(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    // Each flashing output is on while its generator's phase is 1, so the
    // first step after start-up shows on every one of them.
    for (int g = 0; g < kGenerators; ++g) LampFlash(g + 1, 0x80 | g);
    const int ticks = options.quick ? 2000 : 10000;
    const std::size_t flips = static_cast<std::size_t>(ticks) * kStepsPerCycle / (2 * kTicksPerCycle) + 1;
    FlipRecorder recorder;
    DeviceInit();
    Phase idle, loaded;
    {
        SleepFloor floor(5, true);
        bool ok = recorder.RecordFlips(flips, idle.generators);
        idle.sleepFloorNs = floor.StopAndMean();
        if (!ok) {
            EmitRow({"Lamp timing", "not measured: the outputs stopped flashing", "", "", "within 1% of 5 ms", "MISS"});
            return 0;
        }
    }
    {
        LoadThreads hammers(kHammerThreads, [] {
            ReadSwitch(kHammerSwitch);
            OutputOn(kHammerOutput);
        });
        Phase settle;
        recorder.RecordFlips(kStepsPerCycle, settle.generators);  // the load in place before measuring
        SleepFloor floor(5, true);
        recorder.RecordFlips(flips, loaded.generators);
        loaded.sleepFloorNs = floor.StopAndMean();
    }
    EmitPhaseRows(idle, "idle", true);
    EmitPhaseRows(loaded, "8 threads hammering", false);
    return 0;
}

}  // namespace vorn::bench
