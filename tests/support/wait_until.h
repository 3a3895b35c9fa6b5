// Waiting for a condition instead of for a time: polls `condition` until it
// holds or `limit` has passed, and says which. Limits are generous; a test
// that passes never waits them out.
#ifndef VORN_TESTS_SUPPORT_WAIT_UNTIL_H
#define VORN_TESTS_SUPPORT_WAIT_UNTIL_H

#include <chrono>
#include <thread>

namespace vorn::test {

// `poll` is the pause between looks: finer where the moment it held is measured.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30),
               std::chrono::microseconds poll = std::chrono::milliseconds(1)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace vorn::test

#endif
