// Measuring flash periods from a history of output changes.
#ifndef VORN_TESTS_OUTPUTS_FLASH_PERIODS_H
#define VORN_TESTS_OUTPUTS_FLASH_PERIODS_H

#include <cstdint>
#include <vector>

namespace vorn::test {

struct OutputChange {
    uint64_t timeNs;
    uint32_t word;  // the board's output word after the change
};

// Nominal full on/off period of generators 0..4 at 5 ms per tick, in ms.
constexpr double kNominalPeriodMs[] = {38.5, 76.9, 153.8, 307.7, 519.2};

// Mean time between the rising edges of output n, in ms, leaving out the
// first edge (the flashing may have started within a period); 0 with fewer
// than three edges.
inline double MeanRisePeriodMs(const std::vector<OutputChange>& changes, int n) {
    std::vector<uint64_t> rises;
    bool was = false;
    for (const OutputChange& c : changes) {
        bool is = c.word >> (n - 1) & 1;
        if (is && !was) rises.push_back(c.timeNs);
        was = is;
    }
    if (rises.size() < 3) return 0;
    return double(rises.back() - rises[1]) / 1e6 / double(rises.size() - 2);
}

}  // namespace vorn::test

#endif
