// The floor of the library's timed threads: what a sleep of the platform
// layer gives a thread of this process, measured for as long as it runs.
#ifndef VORN_BENCH_SLEEP_FLOOR_H
#define VORN_BENCH_SLEEP_FLOOR_H

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "bench/results.h"
#include "platform/platform.h"

namespace vorn::bench {

class SleepFloor {
public:
    // Sleeps `ms` again and again; with `tightenTimers` as the lamp thread does.
    SleepFloor(uint32_t ms, bool tightenTimers)
        : thread_([this, ms, tightenTimers] {
              if (tightenTimers) platform::TightenCurrentThreadTimers();
              while (!stop_.load()) {
                  uint64_t start = NowNs();
                  platform::SleepMs(ms);
                  sleeps_.push_back(static_cast<double>(NowNs() - start));
              }
          }) {}
    ~SleepFloor() {
        if (thread_.joinable()) StopAndMean();
    }
    SleepFloor(const SleepFloor&) = delete;
    SleepFloor& operator=(const SleepFloor&) = delete;

    // Mean length of one sleep, in ns.
    double StopAndMean() {
        stop_.store(true);
        thread_.join();
        return Summarize(sleeps_).mean;
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<double> sleeps_;
    std::thread thread_;
};

}  // namespace vorn::bench

#endif
