// Meter pulses in real time on the simulated board (label timing): the widths
// the board sees, with generous tolerances.
#include <chrono>
#include <thread>

#include "libvorn.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Nanoseconds in a millisecond: 80,000,000 ns / kMs is 80.
constexpr double kMs = 1e6;

class MeterTimingTest : public SimLibraryTest {};

TEST_F(MeterTimingTest, PulsesAreAboutEightyMillisecondsOnAndOff) {
    ASSERT_EQ(qmxsim_meter_wire(0, 5, 0), QMXSIM_OK);
    const MeterEntry entry{5, 1};
    MeterSet(0, &entry);
    MeterAdd(0, 4);
    ASSERT_TRUE(WaitUntil([&] { return State().meterThreadRunning.load() == 0; }, 20s));
    auto pulses = BoardPulsesOf(5);
    ASSERT_EQ(pulses.size(), 4u);
    EXPECT_EQ(BoardMeterCount(0), 4u);
    for (std::size_t i = 0; i < pulses.size(); ++i) {
        ASSERT_NE(pulses[i].offNs, 0u);
        const double on = (pulses[i].offNs - pulses[i].onNs) / kMs;
        EXPECT_GE(on, 78) << "pulse " << i;
        EXPECT_LE(on, 250) << "pulse " << i;
        if (i == 0) continue;
        const double off = (pulses[i].onNs - pulses[i - 1].offNs) / kMs;
        EXPECT_GE(off, 78) << "gap before pulse " << i;
        EXPECT_LE(off, 250) << "gap before pulse " << i;
    }
}

}  // namespace
}  // namespace vorn::test
