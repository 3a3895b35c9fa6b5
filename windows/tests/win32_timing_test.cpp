// Short sleeps last what they ask for, not a coarse timer tick (about 15.6 ms
// by default on Windows).
#include <chrono>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vorn::test {
namespace {

TEST(SleepTiming, FiveMillisecondSleepsAverageCloseToFive) {
    vorn::platform::TightenCurrentThreadTimers();
    constexpr int kSleeps = 40;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSleeps; ++i) vorn::platform::SleepMs(5);
    auto average = (std::chrono::steady_clock::now() - start) / kSleeps;
    EXPECT_GE(average, std::chrono::microseconds(4500));
    EXPECT_LT(average, std::chrono::milliseconds(10)) << "sleeps rounded up to a coarse tick";
}

TEST(SleepTiming, TickFollowsTheSleeps) {
    uint64_t before = vorn::platform::TickMs();
    vorn::platform::SleepMs(200);
    uint64_t elapsed = vorn::platform::TickMs() - before;
    EXPECT_GE(elapsed, 180u);
    EXPECT_LT(elapsed, 1000u);
}

}  // namespace
}  // namespace vorn::test
