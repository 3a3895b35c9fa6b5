// Short sleeps last what they ask for, not a coarse timer tick (about 15.6 ms
// by default on Windows).
#include <algorithm>
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace vorn::test {
namespace {

TEST(SleepTiming, FiveMillisecondSleepsTakeCloseToFive) {
    vorn::platform::TightenCurrentThreadTimers();
    std::vector<std::chrono::steady_clock::duration> sleeps;
    for (int i = 0; i < 41; ++i) {
        auto start = std::chrono::steady_clock::now();
        vorn::platform::SleepMs(5);
        sleeps.push_back(std::chrono::steady_clock::now() - start);
    }
    // The median: a busy machine delays a few sleeps, a coarse timer all of them.
    std::nth_element(sleeps.begin(), sleeps.begin() + 20, sleeps.end());
    auto median = sleeps[20];
    EXPECT_GE(median, std::chrono::microseconds(4500));
    EXPECT_LT(median, std::chrono::milliseconds(10)) << "sleeps rounded up to a coarse tick";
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
