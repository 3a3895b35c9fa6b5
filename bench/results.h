// Rows of the result table, sent by each measuring process to the one that
// prints the table, and the small statistics and formatting they need.
#ifndef VORN_BENCH_RESULTS_H
#define VORN_BENCH_RESULTS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::bench {

// One figure beside its floor: "ReadSwitch(n)", "21.3 ns", "lock/unlock pair 17.0 ns",
// "1.25x", "<= 1.5x", "ok".
struct Row {
    std::string figure;
    std::string value;
    std::string floor;
    std::string ratio;
    std::string target;
    std::string verdict;
};

// The measuring processes write their rows to this descriptor; their standard
// output carries the library's console lines and goes nowhere.
constexpr int kResultFd = 3;

void EmitRow(const Row& row);
// Serialised form of a row (one line, fields separated by tabs) and back.
std::string EncodeRow(const Row& row);
bool DecodeRow(const std::string& line, Row& row);

// A verdict for a target that has one: "ok" or "MISS".
std::string Verdict(bool met);

std::string FormatDuration(double ns);  // "17.0 ns", "4.21 us", "5.03 ms", "1.20 s"
std::string FormatRatio(double ratio);  // "1.25x"
std::string FormatFixed(double value, int decimals);

struct Summary {
    double mean = 0, median = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};
Summary Summarize(std::vector<double> samples);

// CLOCK_MONOTONIC in nanoseconds: the clock of the simulated board's history too.
uint64_t NowNs();
void SleepUntilNs(uint64_t deadline);

}  // namespace vorn::bench

#endif
