// Input events: delivery to the registered callback, gating by the input
// configuration, debounce on the board clock, and callbacks that call back in.
#include <atomic>
#include <thread>

#include "board_fixture.h"

namespace qmxsim_test {
namespace {

// On the manual clock debounce and pulse times pass only in Advance, so the expected events do not
// depend on how fast the machine is.
class EventsTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(qmxsim_clock_set_manual(1), 0);
        Register();
        EnableInputs();
    }
};

// Switches 1 to 32 sit on the ports in reverse groups of eight: port = 3 - (n - 1) / 8 and bit =
// (n - 1) % 8. Switch 25 gives port 0 bit 0, and switch 2 gives port 3 bit 1.
TEST_F(EventsTest, EachChangeIsOneEventInOrder) {
    ASSERT_EQ(qmxsim_switch_set(25, 1), 0);  // port 0 bit 0
    ASSERT_EQ(qmxsim_switch_set(2, 1), 0);   // port 3 bit 1
    ASSERT_EQ(qmxsim_switch_set(25, 1), 0);  // no change, no event
    ASSERT_EQ(qmxsim_switch_set(25, 0), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(0, 0), Made(3, 1), Opened(0, 0)}));
}

TEST_F(EventsTest, PulseGivesTwoEvents) {
    ASSERT_EQ(qmxsim_switch_pulse(16, 3), 0);  // port 2 bit 7
    // The switch makes at once and opens when 3 ms have passed, so it is looked at just before and
    // right at the end.
    Advance(2 * kMs);
    EXPECT_EQ(qmxsim_switch_get(16), 1);
    Advance(1 * kMs);
    EXPECT_EQ(qmxsim_switch_get(16), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(2, 7), Opened(2, 7)}));
}

TEST_F(EventsTest, OnlyEnabledPortsAndBitsReport) {
    EnableInputs(0x1, 0x01);  // port 0: bit 0 only
    // Port 1 is enabled first so that its silence later comes from the disable request and not
    // from a port that was left out.
    EnableInputs(0x2, 0xFF);
    InputConfigRequest disable{};
    disable.command = INPUT_CMD_ENABLE;
    disable.portMask = 0x2;
    disable.enable = 0;
    disable.bitMask = 0xFF;
    ASSERT_EQ(Send(CTL_INPUT_CONFIG, ACCESS_SET, &disable), 0);

    ASSERT_EQ(qmxsim_switch_set(26, 1), 0);  // port 0 bit 1: masked
    ASSERT_EQ(qmxsim_switch_set(17, 1), 0);  // port 1 bit 0: port disabled
    ASSERT_EQ(qmxsim_switch_set(25, 1), 0);  // port 0 bit 0
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(0, 0)}));
    uint8_t data = 0;
    ASSERT_EQ(ReadPort(1, &data), 0);
    // A made switch reads as 0, so with only bit 0 of port 1 made the byte is 0xFF less 0x01,
    // which is 0xFE.
    EXPECT_EQ(data, 0xFE) << "a disabled port still reads its levels";
}

TEST_F(EventsTest, DebounceFiltersShortPulsesAndDelaysLongOnes) {
    SetDebounce(3, 5);  // switches 1..8
    ASSERT_EQ(qmxsim_switch_pulse(1, 4), 0);
    // The 4 ms pulse ends before the 5 ms of stability are reached, so neither of its edges is
    // reported however long the clock runs on.
    Advance(20 * kMs);
    EXPECT_TRUE(DeliveredEvents().empty());

    ASSERT_EQ(qmxsim_switch_pulse(1, 12), 0);
    Advance(5 * kMs - 1);
    EXPECT_EQ(qmxsim_switch_get(1), 0) << "not stable for 5 ms yet";
    Advance(1);
    EXPECT_EQ(qmxsim_switch_get(1), 1);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(3, 0)}));
    // The clock stands at 5 ms here, so this step reaches one nanosecond before 17 ms. Both edges
    // are delayed by the same 5 ms, which keeps the reported pulse 12 ms long.
    Advance(12 * kMs - 1);  // opened at 12 ms, stable at 17 ms
    EXPECT_EQ(qmxsim_switch_get(1), 1);
    Advance(1);
    EXPECT_EQ(qmxsim_switch_get(1), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Opened(3, 0)}));
}

TEST_F(EventsTest, DebounceIsPerPort) {
    SetDebounce(3, 50);
    ASSERT_EQ(qmxsim_switch_set(1, 1), 0);  // port 3, debounced
    ASSERT_EQ(qmxsim_switch_set(9, 1), 0);  // port 2, debounce 0
    // Port 2 reports without any step of the clock. This call also empties the log, so the later
    // check sees only the delayed edge of port 3.
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(2, 0)}));
    Advance(50 * kMs);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(3, 0)}));
}

TEST_F(EventsTest, CloseStopsEventsAndRegistrationWorksWithoutOpen) {
    ASSERT_EQ(qmxsim_switch_set(3, 1), 0);
    EXPECT_EQ(DeliveredEvents().size(), 1u) << "registered, never opened";
    ASSERT_EQ(Device(DEVICE_OP_CLOSE), 0);
    ASSERT_EQ(qmxsim_switch_set(3, 0), 0);
    EXPECT_TRUE(DeliveredEvents().empty());
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.registered, 0);
}

// The status starts at 1 so that the expected 0 can only come from the callback having stored it.
// These are atomics because the callback may run on a thread other than the test's.
std::atomic<int> g_reentry_status{1};
std::atomic<int> g_flush_status{0};
std::atomic<int> g_reentry_calls{0};

void ReenteringCallback(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_INPUT(port);
    g_reentry_status.store(QMX_CTLCODE(CTL_PORT, ACCESS_GET, &request));
    // Writing an output from the callback and reading back the board.
    PortRequest write{};
    write.command = PORT_CMD;
    write.select = PORT_SELECT_OUTPUT(0);
    write.data = request.data;
    QMX_CTLCODE(CTL_PORT, ACCESS_SET, &write);
    // A flush made inside a callback would wait for the delivery it is itself part of, so the
    // board is expected to answer QMXSIM_E_WOULD_BLOCK instead of hanging.
    g_flush_status.store(qmxsim_events_flush(100));
    g_reentry_calls.fetch_add(1);
    EventLog::Record(event, port, bit, level);
}

TEST_F(EventsTest, CallbackMayCallBackIntoTheDriver) {
    // This takes the place of the callback registered in SetUp. If both were still called, the log
    // would hold the event twice.
    Register(&ReenteringCallback);
    ASSERT_EQ(qmxsim_switch_set(1, 1), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(3, 0)}));
    EXPECT_EQ(g_reentry_calls.load(), 1);
    EXPECT_EQ(g_reentry_status.load(), 0);
    EXPECT_EQ(g_flush_status.load(), QMXSIM_E_WOULD_BLOCK);
    EXPECT_EQ(qmxsim_output_get(1), 0) << "port 3 read 0xFE, written to output port 0";
    EXPECT_EQ(qmxsim_output_get(2), 1);
}

TEST_F(EventsTest, ChangesFromManyThreadsAreAllDelivered) {
    constexpr int kThreads = 4;
    constexpr int kPulses = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPulses; ++i) {
                // Each thread has a switch to itself, so every call is a real change and gives an
                // event: 2 x 4 x 50 = 400 in all. On a shared switch some calls would change
                // nothing.
                qmxsim_switch_set(1 + t, 1);
                qmxsim_switch_set(1 + t, 0);
            }
        });
    }
    // Joining before the flush makes sure that all changes have been made by the time the events
    // are collected.
    for (auto& thread : threads) thread.join();
    std::vector<Received> events = DeliveredEvents();
    ASSERT_EQ(events.size(), size_t{2 * kThreads * kPulses});
    for (int t = 0; t < kThreads; ++t) {
        int made = 0;
        for (const Received& event : events) {
            // Switches 1 to 4 are all on port 3, so the bit alone identifies the thread. Events of
            // different threads may interleave in any order, and only the order within one switch
            // is checked.
            if (event.bit != uint32_t(t)) continue;
            EXPECT_EQ(event.level, made % 2 == 0 ? EVENT_LEVEL_LOW : 1) << "made and open alternate";
            ++made;
        }
    }
}

}  // namespace
}  // namespace qmxsim_test
