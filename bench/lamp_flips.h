// The lamp thread's tick and the blink generators' periods, read from the flips
// of flashing outputs in the simulated board's output history. Needs only the
// board's control interface: the Windows bench program uses it too.
//
// The lamp thread steps the generators on ticks 1, 3, ..., 25 of every 25,
// and its first step after start-up flips every generator; generator g
// (reload r) thus flips at steps 1, 1 + r, 1 + 2r, ... Output g + 1, flashing
// with generator g, shows each flip.
#ifndef VORN_BENCH_LAMP_FLIPS_H
#define VORN_BENCH_LAMP_FLIPS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/output_history.h"

namespace vorn::bench {

constexpr int kGenerators = 5;
constexpr int kReloads[kGenerators] = {2, 4, 8, 16, 27};
constexpr double kNominalTickNs = 5e6;
constexpr int kTicksPerCycle = 25;
constexpr int kStepsPerCycle = 13;
constexpr uint32_t kFlashOutputs = 0x1F;  // output g + 1 follows generator g

// Nominal full on/off period of a generator: two phases of `reload` steps.
double NominalPeriodNs(int g);

struct Flip {
    uint64_t index;  // flip number since recording began
    uint64_t timeNs;
};

struct GeneratorFlips {
    std::vector<Flip> flips[kGenerators];
};

struct TickFit {
    double meanTickNs = 0;
    double p99DeviationNs = 0;  // of one flip interval from its length at the mean tick
};

// From generator 0's flips counted since start-up: the slope of flip time over
// flip tick, and how far single intervals stray from it.
TickFit FitTick(const std::vector<Flip>& flips);
// From any run of generator g's flips, started at any step: its span over
// whole cycles (13 flips are `reload` cycles) divided by their ticks.
double MeanTickOverWholeCycles(const std::vector<Flip>& flips, int g);
// Mean full on/off period over the run.
double MeanPeriodNs(const std::vector<Flip>& flips);

class FlipRecorder {
public:
    // Takes the board's changes until generator 0 has flipped `count` more
    // times; false if the flips stop coming or the history lost some.
    bool RecordFlips(std::size_t count, GeneratorFlips& into);

private:
    OutputHistoryReader history_;
    uint64_t flipCount_[kGenerators] = {};
};

}  // namespace vorn::bench

#endif
