/*
 * Carries figures from the measuring processes to the table, and supplies the clock, statistics
 * and formatting behind them. A measurement condenses its samples with Summarize, formats them and
 * sends them with EmitRow; the parent turns each line back into a row with DecodeRow. EncodeRow
 * and DecodeRow must agree on field order and separator.
 */
#include "bench/results.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <sstream>

namespace vorn::bench {

namespace {

constexpr char kSeparator = '\t';

// A tab inside a field would shift the fields after it, and a newline would split the row in two,
// so both become spaces.
std::string Clean(std::string text) {
    std::replace(text.begin(), text.end(), kSeparator, ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

std::string EncodeRow(const Row& row) {
    std::string line;
    for (const std::string* field : {&row.figure, &row.value, &row.floor, &row.ratio, &row.target, &row.verdict}) {
        if (!line.empty()) line += kSeparator;
        line += Clean(*field);
    }
    return line;
}

bool DecodeRow(const std::string& line, Row& row) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, kSeparator);) fields.push_back(field);
    if (fields.size() < 2) return false;
    // getline yields no field after a final separator, so a row with an empty verdict arrives as
    // five fields and is filled up to six here.
    fields.resize(6);  // trailing empty fields are not in the line
    row = Row{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    return true;
}

void EmitRow(const Row& row) {
    std::string line = EncodeRow(row) + "\n";
    // One write per row: rows from threads or processes never interleave.
    if (write(kResultFd, line.data(), line.size()) < 0) std::fprintf(stderr, "%s", line.c_str());
}

std::string Verdict(bool met) { return met ? "ok" : "MISS"; }

std::string FormatFixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string FormatDuration(double ns) {
    struct Unit {
        double scale;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1e9, "s"}, {1e6, "ms"}, {1e3, "us"}, {1, "ns"}};
    for (const Unit& unit : kUnits) {
        double v = ns / unit.scale;
        // Takes the largest unit that gives at least 1: 80,000,000 ns is 0.08 s, so it moves on
        // and prints "80.00 ms". Nanoseconds accept any value, zero included.
        if (std::fabs(v) >= 1 || unit.scale == 1) {
            int decimals = std::fabs(v) >= 100 ? 1 : std::fabs(v) >= 10 ? 2 : 3;
            return FormatFixed(v, decimals) + " " + unit.name;
        }
    }
    return FormatFixed(ns, 1) + " ns";
}

std::string FormatRatio(double ratio) { return FormatFixed(ratio, ratio >= 10 ? 1 : 2) + "x"; }

Summary Summarize(std::vector<double> samples) {
    Summary s;
    s.count = samples.size();
    // With no samples the summary stays all zero, which avoids a division by zero below.
    if (samples.empty()) return s;
    std::sort(samples.begin(), samples.end());
    // Rounds the position down without interpolating: of 15 sorted samples the median is index 7
    // and p99 is index 13, one below the maximum.
    auto at = [&](double q) { return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1))]; };
    s.mean = std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(samples.size());
    s.median = at(0.5);
    s.p99 = at(0.99);
    s.max = samples.back();
    return s;
}

uint64_t NowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepUntilNs(uint64_t deadline) {
    timespec ts{static_cast<time_t>(deadline / 1000000000ull), static_cast<long>(deadline % 1000000000ull)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

}  // namespace vorn::bench
