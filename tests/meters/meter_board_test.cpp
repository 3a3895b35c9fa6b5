// Meters on the simulated board, its clock stepped by the meter thread's sleeps:
// what the meters count and how long each pulse lasts, without real waiting.
#include <chrono>
#include <thread>

#include "frame/state_lock.h"
#include "libvorn.h"
#include "meters/meter_thread.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/test_seams.h"
#include "tests/support/sim_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

constexpr uint64_t kMs = 1000000;

void AdvanceBoardClock(uint32_t ms) { qmxsim_clock_advance(ms * kMs); }

class MeterBoardTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(qmxsim_clock_set_manual(1), QMXSIM_OK);
        test::SetMeterCycleSleep(AdvanceBoardClock);
    }
    void TearDown() override {
        SimLibraryTest::TearDown();
        test::SetMeterCycleSleep(nullptr);
    }

    // Meter m on output n, in the library and on the board (a pulse must last
    // the full 80 ms to count).
    void Wire(int meter, int output, uint16_t unitsPerPulse) {
        ASSERT_EQ(qmxsim_meter_wire(meter, output, 80), QMXSIM_OK);
        const MeterEntry entry{static_cast<uint16_t>(output), unitsPerPulse};
        MeterSet(meter, &entry);
    }

    void AddAndAwaitEnd(int meter, uint32_t units) {
        MeterAdd(meter, units);
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (State().meterThreadRunning.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_EQ(State().meterThreadRunning.load(), 0);
    }
};

TEST_F(MeterBoardTest, BoardMetersCountTheUnitsOverTheirSteps) {
    Wire(2, 6, 10);
    Wire(7, 12, 1);
    AddAndAwaitEnd(2, 25);
    EXPECT_EQ(BoardMeterCount(2), 2u);
    AddAndAwaitEnd(7, 4);
    AddAndAwaitEnd(2, 5);
    EXPECT_EQ(BoardMeterCount(2), 3u);
    EXPECT_EQ(BoardMeterCount(7), 4u);
    EXPECT_EQ(BoardShortPulses(2) + BoardShortPulses(7), 0u);
    EXPECT_EQ(qmxsim_output_get(6) + qmxsim_output_get(12), 0);
}

TEST_F(MeterBoardTest, EveryPulseIsEightyMillisecondsOnThenEightyOff) {
    Wire(0, 5, 1);
    Wire(1, 9, 1);
    {
        frame::StateLockGuard hold;  // both due from the first cycle on
        MeterAdd(0, 3);
        MeterAdd(1, 2);
    }
    AddAndAwaitEnd(0, 0);
    auto five = BoardPulsesOf(5);
    auto nine = BoardPulsesOf(9);
    ASSERT_EQ(five.size(), 3u);
    ASSERT_EQ(nine.size(), 2u);
    for (std::size_t i = 0; i < five.size(); ++i) {
        EXPECT_EQ(five[i].offNs - five[i].onNs, 80 * kMs) << "pulse " << i;
        if (i > 0) {
            EXPECT_EQ(five[i].onNs - five[i - 1].offNs, 80 * kMs) << "gap before pulse " << i;
        }
        if (i < nine.size()) {
            EXPECT_EQ(nine[i].onNs, five[i].onNs) << "due meters pulse in the same cycles";
            EXPECT_EQ(nine[i].offNs, five[i].offNs);
        }
    }
}

}  // namespace
}  // namespace vorn::test
