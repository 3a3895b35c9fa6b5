#include "bench/results.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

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
