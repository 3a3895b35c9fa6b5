// The result table: one figure beside its floor on each row, the formatting
// and the small statistics the rows need, and the table as printed. Needs
// nothing beyond the standard library: the Windows bench program prints its
// table with it too.
#ifndef VORN_BENCH_TABLE_H
#define VORN_BENCH_TABLE_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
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

// The rows, each with its section number in the first column.
void PrintTable(const std::vector<std::pair<std::string, Row>>& rows, std::FILE* out = stdout);

}  // namespace vorn::bench

#endif
