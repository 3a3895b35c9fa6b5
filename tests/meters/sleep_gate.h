// Steps the meter thread by hand: its sleeps wait here until the test lets
// them go, so every phase of a cycle can be looked at without real time.
#ifndef VORN_TESTS_METERS_SLEEP_GATE_H
#define VORN_TESTS_METERS_SLEEP_GATE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::test {

class SleepGate {
public:
    static SleepGate& Instance();
    // The meter thread's sleep.
    static void Sleep(uint32_t ms);

    // Waits until the thread sleeps; the length it asked for, or nullopt.
    std::optional<uint32_t> AwaitSleep(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lets the sleeping thread go on.
    void Release();
    // From now on every sleep returns at once.
    void RunFree();
    std::vector<uint32_t> Sleeps();

private:
    void Wait(uint32_t ms);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> sleeps_;
    std::size_t ended_ = 0;  // sleeps that are over
    bool sleeping_ = false;
    bool released_ = false;
    bool free_ = false;
};

}  // namespace vorn::test

#endif
