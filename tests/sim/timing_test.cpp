// Behaviour on the real board clock, run by the board threads: generous
// tolerances, label `timing`.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "board_fixture.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/wait_until.h"

namespace qmxsim_test {
namespace {

using namespace std::chrono_literals;
using vorn::test::FitBoardHopper;
using vorn::test::WaitUntil;

// The board's clock: steady time, the same in every process.
uint64_t MonotonicNs() {
    auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(since_boot).count());
}

class TimingTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        Register();
        EnableInputs();
    }
    // Waits until the contacts of switch n are open again.
    static bool ContactsOpenAgain(int n) {
        return WaitUntil(
            [n] {
                uint32_t raw = 0;
                return qmxsim_inputs_read(nullptr, &raw) == 0 && (raw >> (n - 1) & 1);
            },
            10s);
    }
    // Waits up to `limit` for the callback to have seen `count` events.
    static std::vector<Received> AwaitEvents(size_t count, std::chrono::milliseconds limit) {
        std::vector<Received> events;
        WaitUntil(
            [&] {
                auto more = EventLog::Take();
                events.insert(events.end(), more.begin(), more.end());
                return events.size() >= count;
            },
            limit);
        return events;
    }
};

TEST_F(TimingTest, BoardThreadEndsPulsesAndAppliesDebounceOnTime) {
    SetDebounce(3, 10);
    ASSERT_EQ(qmxsim_switch_pulse(1, 3), 0);
    ASSERT_TRUE(ContactsOpenAgain(1)) << "the board never ended the 3 ms pulse";

    uint64_t start = qmxsim_now_ns();
    ASSERT_EQ(qmxsim_switch_pulse(1, 40), 0);
    // Exactly the long pulse's two events: a 3 ms pulse is shorter than the
    // 10 ms debounce, so it reported none before them.
    EXPECT_EQ(AwaitEvents(2, 2000ms), (std::vector<Received>{Made(3, 0), Opened(3, 0)}));
    EXPECT_GE(qmxsim_now_ns() - start, 50 * kMs) << "open reported 10 ms after the 40 ms pulse ended";
}

TEST_F(TimingTest, HopperPaysAtItsRateInRealTime) {
    FitBoardHopper(0, 1, 2, {.coins_per_second = 20, .coin_ms = 15});
    uint64_t start = qmxsim_now_ns();
    ASSERT_EQ(WritePort(0, 0x01), 0);
    qmxsim_hopper_state state{};
    WaitUntil([&] { return qmxsim_hopper_get(0, &state) != 0 || state.coins_out >= 10; }, 10s);
    uint64_t elapsed_ms = (qmxsim_now_ns() - start) / kMs;
    ASSERT_EQ(WritePort(0, 0x00), 0);
    ASSERT_EQ(qmxsim_hopper_get(0, &state), 0);
    ASSERT_GE(state.coins_out, 10u) << "the hopper stopped paying";
    // Ten coins at 20 per second: the tenth leaves after 9.5 coin times at the
    // soonest; a board thread scheduled late only stretches it.
    EXPECT_GE(elapsed_ms, 450u);
    EXPECT_LE(elapsed_ms, 1500u);
    ASSERT_TRUE(ContactsOpenAgain(2)) << "the last coin never left the sensor";
    ASSERT_EQ(qmxsim_events_flush(5000), QMXSIM_OK);
    ASSERT_EQ(qmxsim_hopper_get(0, &state), 0);
    EXPECT_EQ(DeliveredEvents().size(), 2 * state.coins_out) << "every coin made and opened the sensor";
}

// Without a receiver no board thread runs the timed behaviour; the next
// request runs it up to its own time first and so still sees it done.
using TimingWithoutReceiverTest = BoardTest;

TEST_F(TimingWithoutReceiverTest, RequestsSeeTimedChangesThatNobodyRan) {
    uint64_t start = qmxsim_now_ns();
    ASSERT_EQ(qmxsim_switch_pulse(1, 5), 0);
    FitBoardHopper(0, 1, 2, {.coins_per_second = 200, .coin_ms = 1, .coins = 3});
    ASSERT_EQ(WritePort(0, 0x01), 0);  // motor on: three coins within 20 ms
    ASSERT_TRUE(WaitUntil([&] { return MonotonicNs() >= start + 100 * kMs; }));
    EXPECT_EQ(qmxsim_switch_get(1), 0) << "the pulse ended on its own";
    qmxsim_hopper_state state{};
    ASSERT_EQ(qmxsim_hopper_get(0, &state), 0);
    EXPECT_EQ(state.coins_out, 3u);
    EXPECT_EQ(state.coins_left, 0);
}

// Zero means not called yet. It is atomic because the callback may run on a different thread from
// the waiting loop.
std::atomic<uint64_t> g_callback_ns{0};
void StampingCallback(int32_t, uint32_t, uint32_t, int32_t) { g_callback_ns.store(MonotonicNs()); }

TEST_F(TimingTest, ChangeReachesTheCallbackPromptly) {
    Register(&StampingCallback);
    std::vector<uint64_t> latencies;
    for (int i = 0; i < 200; ++i) {
        // Must precede the switch change, or it could wipe out the new stamp.
        g_callback_ns.store(0);
        uint64_t start = MonotonicNs();
        // Alternates between made and open, so each round is a real change that causes an event.
        ASSERT_EQ(qmxsim_switch_set(1, i % 2 == 0), 0);
        while (g_callback_ns.load() == 0 && MonotonicNs() - start < 1000 * kMs) std::this_thread::yield();
        // If no callback came within the second, 0 - start wraps to a huge value and sorts to the
        // end.
        latencies.push_back(g_callback_ns.load() - start);
    }
    std::sort(latencies.begin(), latencies.end());
    uint64_t median = latencies[latencies.size() / 2];
    RecordProperty("median_latency_ns", std::to_string(median));
    std::printf("event latency: median %.1f us, 90th percentile %.1f us\n", median / 1e3,
                latencies[latencies.size() * 9 / 10] / 1e3);
    EXPECT_LT(median, 2000u * 1000u) << "well under 100 us is usual; 2 ms allows for loaded machines";
}

}  // namespace
}  // namespace qmxsim_test
