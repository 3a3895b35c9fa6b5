// Devices on the board, on the manually stepped board clock: hoppers paying
// coins past their exit sensors, and meters counting on-pulses.
#include "board_fixture.h"
#include "tests/support/board_hoppers.h"

namespace qmxsim_test {
namespace {

using vorn::test::BoardHopper;
using vorn::test::FitBoardHopper;

constexpr int kMotorOutput = 3;   // output port 0 bit 2
constexpr int kSensorSwitch = 9;  // input port 2 bit 0

class HopperTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(qmxsim_clock_set_manual(1), 0);
        Register();
        EnableInputs();
    }
    static void Fit(int32_t coins, double coins_per_second = 10, uint32_t coin_ms = 30) {
        FitBoardHopper(0, kMotorOutput, kSensorSwitch,
                       {.coins_per_second = coins_per_second, .coin_ms = coin_ms, .coins = coins});
    }
    static void Motor(bool on) { ASSERT_EQ(WritePort(0, on ? 1u << (kMotorOutput - 1) : 0), 0); }
    static qmxsim_hopper_state State() {
        qmxsim_hopper_state state{};
        EXPECT_EQ(qmxsim_hopper_get(0, &state), 0);
        return state;
    }
};

TEST_F(HopperTest, CoinsLeaveAtTheRateEachMakingTheSensor) {
    Fit(QMXSIM_HOPPER_BOTTOMLESS);
    Motor(true);
    // Stopping one nanosecond short of the first coin shows that it leaves at exactly 100 ms and
    // not before.
    Advance(100 * kMs - 1);
    EXPECT_EQ(State().coins_out, 0u);
    Advance(1);
    EXPECT_EQ(State().coins_out, 1u);
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 1);
    Advance(30 * kMs);
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 0);
    // The clock now stands at 100 + 30 + 270 = 400 ms, the moment the fourth coin arrives. Coins
    // one to three gave two edges each and the fourth has given one, which makes 7.
    Advance(270 * kMs);
    EXPECT_EQ(State().coins_out, 4u);
    EXPECT_EQ(DeliveredEvents().size(), 7u) << "three full coins and the made edge of the fourth";
}

TEST_F(HopperTest, StoppingKeepsTheProgressTowardTheNextCoin) {
    Fit(QMXSIM_HOPPER_BOTTOMLESS);
    Motor(true);
    Advance(60 * kMs);
    Motor(false);
    Advance(500 * kMs);
    EXPECT_EQ(State().coins_out, 0u);
    Motor(true);
    // The 60 ms run before the stop plus these 40 ms make the 100 ms a coin needs. The 500 ms
    // pause adds nothing to the progress or to motor_run_ns.
    Advance(40 * kMs);
    EXPECT_EQ(State().coins_out, 1u);
    EXPECT_EQ(State().motor_run_ns, 100 * kMs);
}

TEST_F(HopperTest, EmptiesAfterItsLoad) {
    Fit(3);
    Motor(true);
    // Three coins are gone after 300 ms, and the motor runs on for the rest of the two seconds
    // without paying more. Each coin gives a made and an open edge, hence 6 events.
    Advance(2000 * kMs);
    qmxsim_hopper_state state = State();
    EXPECT_EQ(state.coins_out, 3u);
    EXPECT_EQ(state.coins_left, 0);
    EXPECT_EQ(DeliveredEvents().size(), 6u);
    // The motor was never switched off, so filling alone is enough for paying to resume. coins_out
    // carries on from 3 instead of starting again.
    ASSERT_EQ(qmxsim_hopper_fill(0, 1), 0);
    Advance(100 * kMs);
    EXPECT_EQ(State().coins_out, 4u);
}

TEST_F(HopperTest, JamHoldsTheSensorMadeAndStopsCoins) {
    Fit(QMXSIM_HOPPER_BOTTOMLESS);
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_JAM, 1), 0);
    Motor(true);
    Advance(1000 * kMs);
    EXPECT_EQ(State().coins_out, 0u);
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 1);
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_JAM, 0), 0);
    // The sensor opens as soon as the jam is cleared, with no step of the clock in between.
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 0);
    // One coin after another 100 ms shows that the jammed second built up no backlog; at this rate
    // it would have been ten coins.
    Advance(100 * kMs);
    EXPECT_EQ(State().coins_out, 1u);
}

TEST_F(HopperTest, CoinRestingOnTheSensorLeavesWhenTheMotorStarts) {
    Fit(5);
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_COIN_AT_START, 1), 0);
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 1);
    Motor(true);
    // The resting coin counts as paid the moment the motor starts, before any time passes. It then
    // holds the sensor for the usual 30 ms, and its made edge is the one from when the fault was
    // set.
    EXPECT_EQ(State().coins_out, 1u);
    EXPECT_EQ(State().coins_left, 5) << "the resting coin was not in the load";
    Advance(30 * kMs);
    EXPECT_EQ(qmxsim_switch_get(kSensorSwitch), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Made(2, 0), Opened(2, 0)}));
}

TEST_F(HopperTest, ChatterBouncesEachArrivalUnlessDebounced) {
    Fit(2);
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_CHATTER, 10), 0);
    Motor(true);
    // Coins arrive at 100 and 200 ms, and the second has left the sensor by 230 ms. Two coins with
    // four edges each give 8 events.
    Advance(250 * kMs);
    EXPECT_EQ(DeliveredEvents().size(), 8u) << "made, open, made, open per coin";

    ASSERT_EQ(qmxsim_hopper_fill(0, 2), 0);
    SetDebounce(2, 10);
    // The same two-coin run with port 2 debounced leaves one made and one open edge per coin, so 4
    // events. Taking the events above emptied the log, while coins_out still adds up over both
    // loads.
    Advance(250 * kMs);
    EXPECT_EQ(DeliveredEvents().size(), 4u);
    EXPECT_EQ(State().coins_out, 4u);
}

TEST_F(HopperTest, ActiveLowMotorRunsWhileItsOutputIsOff) {
    FitBoardHopper(0, kMotorOutput, kSensorSwitch, {.coin_ms = 30, .coins = 1, .motor_active_low = true});
    EXPECT_EQ(State().motor_on, 1);
    Motor(true);
    EXPECT_EQ(State().motor_on, 0);
}

TEST_F(HopperTest, BadConfigurationsAreRefused) {
    qmxsim_hopper_config config = BoardHopper(33, 1, {.coins_per_second = 1, .coin_ms = 1, .coins = 0});
    EXPECT_EQ(qmxsim_hopper_configure(0, &config), QMXSIM_E_ARGUMENT);
    config.motor_output = 1;
    config.coins_per_second = 0;
    EXPECT_EQ(qmxsim_hopper_configure(0, &config), QMXSIM_E_ARGUMENT);
    config.coins_per_second = 1;
    EXPECT_EQ(qmxsim_hopper_configure(QMXSIM_HOPPERS, &config), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_hopper_fault(1, QMXSIM_HOPPER_JAM, 1), QMXSIM_E_ARGUMENT) << "not fitted";
}

class MeterTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(qmxsim_clock_set_manual(1), 0);
        // Passing 0 as the last argument selects the default minimum width, which the first test
        // confirms through min_on_ms.
        ASSERT_EQ(qmxsim_meter_wire(4, 12, 0), 0);  // output 12 = port 1 bit 3
    }
    // The 80 ms off time at the end keeps successive pulses apart, so that each call is a separate
    // pulse to the meter.
    static void Pulse(uint64_t on_ns) {
        ASSERT_EQ(WritePort(1, 0x08), 0);
        Advance(on_ns);
        ASSERT_EQ(WritePort(1, 0x00), 0);
        Advance(80 * kMs);
    }
};

TEST_F(MeterTest, CountsPulsesOfAtLeastTheMinimumWidth) {
    Pulse(80 * kMs);
    Pulse(20 * kMs);
    // A pulse of exactly 20 ms counts, and one a nanosecond shorter goes to short_pulses instead.
    // The three calls therefore end with count 2 and short_pulses 1.
    Pulse(20 * kMs - 1);
    qmxsim_meter_state meter{};
    ASSERT_EQ(qmxsim_meter_get(4, &meter), 0);
    EXPECT_EQ(meter.output, 12);
    EXPECT_EQ(meter.min_on_ms, uint32_t{QMXSIM_METER_DEFAULT_MIN_ON_MS});
    EXPECT_EQ(meter.count, 2u);
    EXPECT_EQ(meter.short_pulses, 1u);
}

TEST_F(MeterTest, HistoryGivesThePulseWidths) {
    ASSERT_EQ(qmxsim_output_history_clear(), 0);
    Pulse(80 * kMs);
    qmxsim_output_change changes[2];
    ASSERT_EQ(qmxsim_output_history(0, changes, 2), 2);
    EXPECT_EQ(changes[1].time_ns - changes[0].time_ns, 80 * kMs);
    // The history holds the outputs as one word in which port 1 takes bits 8 to 15, so writing
    // 0x08 there appears as 0x0800. Changes come oldest first, and their time difference is the
    // pulse width.
    EXPECT_EQ(changes[0].new_word, 0x0800u);
    EXPECT_EQ(changes[1].new_word, 0u);
}

}  // namespace
}  // namespace qmxsim_test
