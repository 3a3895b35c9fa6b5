// The simulated board's output history, taken in as edges of single outputs.
#ifndef VORN_BENCH_OUTPUT_HISTORY_H
#define VORN_BENCH_OUTPUT_HISTORY_H

#include <cstdint>
#include <vector>

namespace vorn::bench {

struct OutputEdge {
    uint64_t timeNs;  // board clock (CLOCK_MONOTONIC)
    int output;       // 1..32
    bool on;
};

class OutputHistoryReader {
public:
    // Starts after the changes the board already holds.
    OutputHistoryReader();
    // Appends the edges of the outputs in `outputs` (bit n-1 = output n) since
    // the last call. Read often enough that the board's ring never wraps.
    void Take(uint32_t outputs, std::vector<OutputEdge>& edges);
    // Changes that the ring dropped before they were read.
    uint64_t Lost() const { return lost_; }

private:
    uint64_t seen_ = 0;
    uint64_t lost_ = 0;
};

}  // namespace vorn::bench

#endif
