// Meters on the simulated board, its clock stepped by the meter thread's sleeps:
// what the meters count and how long each pulse lasts, without real waiting.
#include <chrono>
#include <thread>

#include "frame/state_lock.h"
#include "libvorn.h"
#include "meters/meter_thread.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_seams.h"
#include "tests/support/wait_until.h"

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
        ASSERT_TRUE(WaitUntil([&] { return State().meterThreadRunning.load() == 0; }, 10s));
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

// A meter entry that names no single output would pulse every output (255),
// hopper motors included, or none (4095): it is refused, and the meter keeps
// its entry. Board meter 5 on output 12 sees any stray pulse.
class MeterRefusalTest : public MeterBoardTest, public ::testing::WithParamInterface<uint16_t> {
protected:
    void SetUp() override {
        MeterBoardTest::SetUp();
        if (HasFatalFailure()) return;
        Wire(2, 6, 1);
        ASSERT_EQ(qmxsim_meter_wire(5, 12, 80), QMXSIM_OK);
    }
    void ExpectOnlyTheFirstEntryPulses() {
        AddAndAwaitEnd(2, 3);
        EXPECT_EQ(BoardMeterCount(2), 3u);
        EXPECT_EQ(BoardMeterCount(5), 0u) << "no other output pulsed";
        EXPECT_NE(TraceText().find("Meter 2 refused: output " + std::to_string(GetParam())), std::string::npos)
            << TraceText();
    }
};

TEST_P(MeterRefusalTest, MeterSetKeepsTheEntry) {
    const MeterEntry bad{GetParam(), 1};
    MeterSet(2, &bad);
    ExpectOnlyTheFirstEntryPulses();
}

TEST_P(MeterRefusalTest, TableSetStoresNoneOfTheTable) {
    const MeterEntry other{12, 1}, bad{GetParam(), 1};
    const MeterEntry* table[] = {nullptr, &other, &bad};
    EXPECT_EQ(MeterTableSet(table, 3), 0);
    EXPECT_EQ(MeterInit(table, 3), 0);
    AddAndAwaitEnd(1, 2);
    EXPECT_EQ(BoardMeterCount(5), 0u) << "meter 1 was not set either";
    ExpectOnlyTheFirstEntryPulses();
}

INSTANTIATE_TEST_SUITE_P(Outputs, MeterRefusalTest, ::testing::Values(0, 33, 255, 4095, 0xFFFF));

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
