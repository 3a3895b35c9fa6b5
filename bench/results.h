// Rows of the result table, sent by each measuring process to the one that
// prints the table, and the clock the measurements share.
#ifndef VORN_BENCH_RESULTS_H
#define VORN_BENCH_RESULTS_H

#include <cstdint>
#include <string>

#include "bench/table.h"

namespace vorn::bench {

// The measuring processes write their rows to this descriptor; their standard
// output carries the library's console lines and goes nowhere.
constexpr int kResultFd = 3;

void EmitRow(const Row& row);
// Serialised form of a row (one line, fields separated by tabs) and back.
std::string EncodeRow(const Row& row);
bool DecodeRow(const std::string& line, Row& row);

// CLOCK_MONOTONIC in nanoseconds: the clock of the simulated board's history too.
uint64_t NowNs();
void SleepUntilNs(uint64_t deadline);

}  // namespace vorn::bench

#endif
