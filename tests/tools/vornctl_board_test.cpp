// vornctl on the simulated board: the faults a technician met (a meter
// command that crashed or returned before its pulses, an output stuck on that
// no command switched off, a payout that must end with the hopper empty).
// Those that interrupt a tool are in vornctl_signal_test.cpp.
#include "vornctl_board.h"

namespace vorn::test {
namespace {

struct MeterCase {
    std::string units, step;
    uint32_t steps;  // the board meter's count when vornctl has returned
};

class MeterAdd : public ToolTest, public ::testing::WithParamInterface<MeterCase> {};

// meter add returns once the meter thread has pulsed the units: the board's
// meter has counted them the moment vornctl has ended.
TEST_P(MeterAdd, ReturnsWhenThePulsesAreOut) {
    ASSERT_EQ(qmxsim_meter_wire(0, kMeterOutput, 0), QMXSIM_OK);
    ToolResult add = Run({"vornctl", "--sim", "--json", "meter", "3", "add", GetParam().units, "--output",
                          std::to_string(kMeterOutput), "--step", GetParam().step});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(BoardMeterCount(0), GetParam().steps);
    json report = LastJsonLine(add.out);
    EXPECT_EQ(report["units"], std::stoll(GetParam().units));
    EXPECT_EQ(report["waited"], true);
    EXPECT_FALSE(report.contains("pulses")) << "vornctl does not know the pulses of another meter's step";
    EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0);
}

INSTANTIATE_TEST_SUITE_P(Units, MeterAdd,
                         ::testing::Values(MeterCase{"4", "1", 4}, MeterCase{"131070", "65535", 2},
                                           MeterCase{"25", "10", 2}));

// Units far beyond what any pulse time could hold in an int: nothing to wait
// for on a meter without a step, and the report gives the units as added.
TEST_F(ToolTest, MeterAddOfAMeterWithoutAStepReturnsAtOnce) {
    for (const char* units : {"20000000", "4294967295"}) {
        ToolResult add = Run({"vornctl", "--sim", "--json", "meter", "5", "add", units});
        ASSERT_EQ(add.status, 0) << add.err;
        EXPECT_EQ(LastJsonLine(add.out)["units"], std::stoll(units));
    }
    ToolResult tooMany = Run({"vornctl", "--sim", "meter", "5", "add", "4294967296"});
    EXPECT_EQ(tooMany.status, 2) << "units above what MeterAdd takes are a usage error";
}

// An output left on at the board by a process that ended, which a fresh
// library's image thinks off: only --force reaches it, and it leaves the other
// outputs of its port as they are.
TEST_F(ToolTest, ForceSwitchesOffAnOutputTheImageThinksOff) {
    ASSERT_EQ(Run({"vornctl", "--sim", "output", "255", "on"}).status, 0);
    ASSERT_EQ(qmxsim_output_get(24), 1) << "a process that ends leaves its outputs as they are";
    ASSERT_EQ(Run({"vornctl", "--sim", "output", "24", "off"}).status, 0);
    EXPECT_EQ(qmxsim_output_get(24), 1) << "the library sends no byte it thinks unchanged";

    qmxsim_output_history_clear();
    ToolResult forced = Run({"vornctl", "--sim", "--json", "output", "24", "off", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(qmxsim_output_get(24), 0);
    EXPECT_EQ(qmxsim_output_get(20), 1) << "the port's other outputs keep their levels";
    json report = LastJsonLine(forced.out);
    EXPECT_EQ(report["forced"]["port"], 2);
    EXPECT_EQ(report["forced"]["others_kept"], true);
    qmxsim_output_change changes[8];
    ASSERT_EQ(qmxsim_output_history(0, changes, 8), 1) << "one write, never on in between";
    EXPECT_EQ(changes[0].new_word, ~(1u << 23));
}

TEST_F(ToolTest, SramBytesWrittenByVornctlAreOnTheBoard) {
    ToolResult write = Run({"vornctl", "--sim", "sram", "write", "0x20", "a5", "5a", "--bank", "2"});
    ASSERT_EQ(write.status, 0) << write.err;
    uint8_t bytes[2] = {};
    ASSERT_EQ(qmxsim_sram_peek(2, 0x20, bytes, 2), QMXSIM_OK);
    EXPECT_EQ(bytes[0], 0xA5);
    EXPECT_EQ(bytes[1], 0x5A);
    ToolResult read = Run({"vornctl", "--sim", "--json", "sram", "read", "0x20", "2", "--bank", "2"});
    EXPECT_EQ(LastJsonLine(read.out)["data"], json::array({0xA5, 0x5A}));
}

TEST_F(ToolTest, PayoutFromAHopperWithThreeCoinsEndsEmpty) {
    FitHopper(3, 4, 150);
    ToolResult payout = Run({"vornctl", "--sim", "--init", "--json", "payout", "0", "5", "--motor", "24", "--sensor",
                             "10", "--empty-timeout", "1000"});
    EXPECT_EQ(payout.status, 1);
    json report = LastJsonLine(payout.out);
    EXPECT_EQ(report["paid"], 3);
    EXPECT_EQ(report["remaining"], 2);
    EXPECT_EQ(report["result"], -1);
    EXPECT_EQ(report["interrupted"], false);
    EXPECT_EQ(Hopper().coins_out, 3u);
}

}  // namespace
}  // namespace vorn::test
