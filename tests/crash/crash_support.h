// What the crash tests' survivors share: waiting for a repair and timing it,
// and starting a probe on the test's board.
#ifndef VORN_TESTS_CRASH_CRASH_SUPPORT_H
#define VORN_TESTS_CRASH_CRASH_SUPPORT_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

namespace vorn::test::crash {

using Clock = std::chrono::steady_clock;

// An environment variable's number, or `fallback` without one.
inline int EnvNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value ? std::max(1, std::atoi(value)) : fallback;
}

inline uint64_t SteadyNs(Clock::time_point at) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

// Polls `done` until it holds or 10 s have passed: the milliseconds from
// `from` until it held, or -1.
inline double MsUntil(const std::function<bool()>& done, Clock::time_point from) {
    if (!WaitUntil(done, std::chrono::seconds(10), std::chrono::microseconds(100))) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// Times from kills to a repair.
struct Figures {
    std::vector<double> ms;
    void Add(double value) { ms.push_back(value); }
    std::string Text() {
        if (ms.empty()) return "-";
        std::sort(ms.begin(), ms.end());
        auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
        char text[96];
        std::snprintf(text, sizeof text, "median %.2f ms, p99 %.2f ms, max %.2f ms", at(0.5), at(0.99), ms.back());
        return text;
    }
};

// Starts crash_probe with `roles`, its counters in `countersPath`, without
// waiting for it.
std::unique_ptr<ChildProcess> LaunchProbe(const std::string& countersPath, const std::vector<std::string>& roles,
                                          std::vector<std::string> env);
// Starts crash_probe as LaunchProbe does and waits for it to say it is ready;
// nullptr (and the test fails) if it did not.
std::unique_ptr<ChildProcess> StartProbe(const std::string& countersPath, const std::vector<std::string>& roles,
                                         std::vector<std::string> env);

}  // namespace vorn::test::crash

#endif
