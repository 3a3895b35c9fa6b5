// Lamp timing from the simulated board's output history: the lamp thread's
// tick and the flash periods of generators 0..4, once on an idle machine and
// once while 8 host threads hammer ReadSwitch and OutputOn. The floor of the
// tick is what a 5 ms sleep of the platform gives a thread in the same run.
//
// The lamp thread steps the generators on ticks 1, 3, ..., 25 of every 25,
// and its first step after start-up flips every generator; generator g
// (reload r) thus flips at steps 1, 1 + r, 1 + 2r, ... Every flip's tick is
// known, so the tick is the slope of flip time over flip tick.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/output_history.h"
#include "bench/results.h"
#include "bench/sleep_floor.h"
#include "libvorn.h"
#include "platform/platform.h"

namespace vorn::bench {

namespace {

constexpr int kGenerators = 5;
constexpr int kReloads[kGenerators] = {2, 4, 8, 16, 27};
constexpr double kNominalTickNs = 5e6;
constexpr int kTicksPerCycle = 25;
constexpr int kStepsPerCycle = 13;
constexpr int kHammerThreads = 8;
constexpr int32_t kHammerSwitch = 5;
constexpr int32_t kHammerOutput = 20;
constexpr uint32_t kFlashOutputs = 0x1F;  // output g + 1 follows generator g

double TickOfStep(uint64_t step) {
    uint64_t k = step - 1;
    return kTicksPerCycle * static_cast<double>(k / kStepsPerCycle) + 2.0 * static_cast<double>(k % kStepsPerCycle) + 1;
}

// Nominal full on/off period of a generator: two phases of `reload` steps.
double NominalPeriodNs(int g) { return 2.0 * kReloads[g] * kTicksPerCycle * kNominalTickNs / kStepsPerCycle; }

struct Flip {
    uint64_t index;  // flip number since start-up
    uint64_t timeNs;
};

struct TickFit {
    double meanTickNs = 0;
    double p99DeviationNs = 0;  // of one flip interval from its length at the mean tick
};

TickFit FitTick(const std::vector<Flip>& flips) {
    TickFit fit;
    if (flips.size() < 3) return fit;
    const double x0 = TickOfStep(1 + kReloads[0] * flips.front().index);
    const double y0 = static_cast<double>(flips.front().timeNs);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Flip& f : flips) {
        double x = TickOfStep(1 + kReloads[0] * f.index) - x0, y = static_cast<double>(f.timeNs) - y0;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(flips.size());
    fit.meanTickNs = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::vector<double> deviations;
    for (std::size_t i = 1; i < flips.size(); ++i) {
        double ticks = TickOfStep(1 + kReloads[0] * flips[i].index) - TickOfStep(1 + kReloads[0] * flips[i - 1].index);
        double interval = static_cast<double>(flips[i].timeNs - flips[i - 1].timeNs);
        deviations.push_back(std::fabs(interval - ticks * fit.meanTickNs));
    }
    fit.p99DeviationNs = Summarize(deviations).p99;
    return fit;
}

double MeanPeriodNs(const std::vector<Flip>& flips) {
    if (flips.size() < 3) return 0;
    return 2.0 * static_cast<double>(flips.back().timeNs - flips.front().timeNs) /
           static_cast<double>(flips.back().index - flips.front().index);
}

class Hammers {
public:
    Hammers() {
        for (int t = 0; t < kHammerThreads; ++t) {
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                    ReadSwitch(kHammerSwitch);
                    OutputOn(kHammerOutput);
                }
            });
        }
    }
    ~Hammers() {
        stop_.store(true);
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct Phase {
    std::vector<Flip> flips[kGenerators];
    double sleepFloorNs = 0;
};

class FlipRecorder {
public:
    // Takes the board's changes until generator 0 has flipped `count` more
    // times; false if the flips stop coming.
    bool RecordFlips(std::size_t count, Phase& phase) {
        const std::size_t goal = flipCount_[0] + count;
        uint64_t lastProgress = NowNs();
        while (flipCount_[0] < goal) {
            platform::SleepMs(100);
            std::vector<OutputEdge> edges;
            history_.Take(kFlashOutputs, edges);
            if (!edges.empty()) lastProgress = NowNs();
            for (const OutputEdge& e : edges) {
                int g = e.output - 1;
                phase.flips[g].push_back({flipCount_[g]++, e.timeNs});
            }
            if (NowNs() - lastProgress > 2'000'000'000ull) return false;
        }
        return history_.Lost() == 0;
    }

private:
    OutputHistoryReader history_;
    uint64_t flipCount_[kGenerators] = {};
};

void EmitPhaseRows(const Phase& phase, const char* condition, bool judged) {
    TickFit fit = FitTick(phase.flips[0]);
    const std::string when = std::string(", ") + condition;
    const double offBy = std::fabs(fit.meanTickNs - kNominalTickNs) / kNominalTickNs;
    EmitRow({"Lamp tick mean" + when, FormatDuration(fit.meanTickNs),
             "SleepMs(5), timers tightened " + FormatDuration(phase.sleepFloorNs),
             FormatRatio(fit.meanTickNs / phase.sleepFloorNs), judged ? "within 1% of 5 ms" : "-",
             judged ? Verdict(offBy <= 0.01) : ""});
    EmitRow({"Lamp tick p99 deviation of a 3-4 tick interval" + when, FormatDuration(fit.p99DeviationNs), "", "", "-", ""});
    EmitRow({"Lamp tick drift per 1,000 ticks" + when, FormatDuration((fit.meanTickNs - kNominalTickNs) * 1000),
             "SleepMs(5) " + FormatDuration((phase.sleepFloorNs - kNominalTickNs) * 1000), "", "-", ""});
    for (int g = 0; g < kGenerators; ++g) {
        double period = MeanPeriodNs(phase.flips[g]);
        double ratio = period / NominalPeriodNs(g);
        EmitRow({"Generator " + std::to_string(g) + " period" + when, FormatDuration(period),
                 "table " + FormatDuration(NominalPeriodNs(g)), FormatRatio(ratio), judged ? "within 2%" : "-",
                 judged ? Verdict(std::fabs(ratio - 1) <= 0.02) : ""});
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
        bool ok = recorder.RecordFlips(flips, idle);
        idle.sleepFloorNs = floor.StopAndMean();
        if (!ok) {
            EmitRow({"Lamp timing", "not measured: the outputs stopped flashing", "", "", "within 1% of 5 ms", "MISS"});
            return 0;
        }
    }
    {
        Hammers hammers;
        Phase settle;
        recorder.RecordFlips(kStepsPerCycle, settle);  // the load in place before measuring
        SleepFloor floor(5, true);
        recorder.RecordFlips(flips, loaded);
        loaded.sleepFloorNs = floor.StopAndMean();
    }
    EmitPhaseRows(idle, "idle", true);
    EmitPhaseRows(loaded, "8 threads hammering", false);
    return 0;
}

}  // namespace vorn::bench
