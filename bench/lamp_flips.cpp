#include "bench/lamp_flips.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "bench/table.h"

namespace vorn::bench {

namespace {

double TickOfStep(uint64_t step) {
    uint64_t k = step - 1;
    return kTicksPerCycle * static_cast<double>(k / kStepsPerCycle) + 2.0 * static_cast<double>(k % kStepsPerCycle) + 1;
}

double TickOfFlip(const Flip& flip) { return TickOfStep(1 + kReloads[0] * flip.index); }

}  // namespace

double NominalPeriodNs(int g) { return 2.0 * kReloads[g] * kTicksPerCycle * kNominalTickNs / kStepsPerCycle; }

TickFit FitTick(const std::vector<Flip>& flips) {
    TickFit fit;
    if (flips.size() < 3) return fit;
    const double x0 = TickOfFlip(flips.front());
    const double y0 = static_cast<double>(flips.front().timeNs);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Flip& f : flips) {
        double x = TickOfFlip(f) - x0, y = static_cast<double>(f.timeNs) - y0;
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    const double n = static_cast<double>(flips.size());
    fit.meanTickNs = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::vector<double> deviations;
    for (std::size_t i = 1; i < flips.size(); ++i) {
        double ticks = TickOfFlip(flips[i]) - TickOfFlip(flips[i - 1]);
        double interval = static_cast<double>(flips[i].timeNs - flips[i - 1].timeNs);
        deviations.push_back(std::fabs(interval - ticks * fit.meanTickNs));
    }
    fit.p99DeviationNs = Summarize(deviations).p99;
    return fit;
}

double MeanTickOverWholeCycles(const std::vector<Flip>& flips, int g) {
    const std::size_t runs = flips.empty() ? 0 : (flips.size() - 1) / kStepsPerCycle;
    if (runs == 0) return 0;
    const Flip& last = flips[runs * kStepsPerCycle];
    const double ticks = static_cast<double>(runs) * kReloads[g] * kTicksPerCycle;
    return static_cast<double>(last.timeNs - flips.front().timeNs) / ticks;
}

double MeanPeriodNs(const std::vector<Flip>& flips) {
    if (flips.size() < 3) return 0;
    return 2.0 * static_cast<double>(flips.back().timeNs - flips.front().timeNs) /
           static_cast<double>(flips.back().index - flips.front().index);
}

bool FlipRecorder::RecordFlips(std::size_t count, GeneratorFlips& into) {
    using Clock = std::chrono::steady_clock;
    const std::size_t goal = flipCount_[0] + count;
    Clock::time_point lastProgress = Clock::now();
    while (flipCount_[0] < goal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<OutputEdge> edges;
        history_.Take(kFlashOutputs, edges);
        if (!edges.empty()) lastProgress = Clock::now();
        for (const OutputEdge& e : edges) {
            int g = e.output - 1;
            into.flips[g].push_back({flipCount_[g]++, e.timeNs});
        }
        if (Clock::now() - lastProgress > std::chrono::seconds(2)) return false;
    }
    return history_.Lost() == 0;
}

}  // namespace vorn::bench
