// vornctl interrupted (SIGINT, SIGTERM) on the simulated board: a hopper or a
// meter left as it was would be a fault at the cabinet; and the streams a
// person ends with Ctrl-C. POSIX only: wine delivers no console control event
// to a process without a console window.
#include <signal.h>

#include "vornctl_board.h"

namespace vorn::test {
namespace {

class Interrupted : public ToolTest, public ::testing::WithParamInterface<int> {};

// Ctrl-C or SIGTERM in the middle of a payout stops it and leaves the motor off.
TEST_P(Interrupted, PayoutStopsWithTheMotorOff) {
    FitHopper(QMXSIM_HOPPER_BOTTOMLESS);
    auto payout = Start({"vornctl", "--sim", "--init", "--json", "payout", "0", "1000", "--motor",
                         std::to_string(kHopperMotor), "--sensor", std::to_string(kHopperSensor)});
    ASSERT_TRUE(WaitUntil([] { return Hopper().coins_out >= 2; })) << payout->Err();
    payout->Signal(GetParam());
    EXPECT_EQ(payout->Wait(), 1) << payout->Err();
    EXPECT_EQ(qmxsim_output_get(kHopperMotor), 0) << "the motor output is off at the board";
    EXPECT_FALSE(Hopper().motor_on);
    EXPECT_NE(payout->Err().find("interrupted"), std::string::npos) << payout->Err();
    json report = LastJsonLine(payout->Out());
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["result"], -2);
    EXPECT_GE(report["paid"].get<int>(), 1);
}

// ... and in the middle of a meter run finishes the pulse in flight.
TEST_P(Interrupted, MeterRunEndsWithTheCoilOff) {
    ASSERT_EQ(qmxsim_meter_wire(0, kMeterOutput, 0), QMXSIM_OK);
    auto meter = Start({"vornctl", "--sim", "meter", "3", "add", "1000", "--output", std::to_string(kMeterOutput),
                        "--step", "1"});
    ASSERT_TRUE(WaitUntil([] { return BoardMeterCount(0) >= 2; })) << meter->Err();
    meter->Signal(GetParam());
    EXPECT_EQ(meter->Wait(), 1) << meter->Err();
    EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0);
    EXPECT_NE(meter->Err().find("interrupted"), std::string::npos) << meter->Err();
    qmxsim_meter_state state{};
    qmxsim_meter_get(0, &state);
    EXPECT_EQ(state.short_pulses, 0u) << "the pulse in flight got its full length";
}

INSTANTIATE_TEST_SUITE_P(BySignal, Interrupted, ::testing::Values(SIGINT, SIGTERM));

bool MonitorSaw(const std::vector<json>& edges, int sw, bool made) {
    for (const json& edge : edges) {
        if (edge["switch"] == sw && edge["made"] == made) return true;
    }
    return false;
}

// Every edge, in order, with the switch's name; the latch stays the game's,
// and the counters are labelled by what the contacts did.
TEST_F(ToolTest, MonitorPrintsEveryEdgeAndLeavesTheLatch) {
    auto monitor = Start({"vornctl", "--sim", "--init", "--json", "monitor", "--name", "1=coin"});
    ASSERT_TRUE(monitor->WaitForError("monitoring")) << monitor->Err();
    ASSERT_EQ(qmxsim_switch_pulse(1, 40), QMXSIM_OK);
    ASSERT_TRUE(monitor->WaitForOutput("\"made\":false")) << monitor->Err();
    ASSERT_EQ(qmxsim_switch_pulse(2, 8), QMXSIM_OK);
    ASSERT_EQ(qmxsim_switch_set(3, 1), QMXSIM_OK);
    ASSERT_TRUE(WaitUntil([&] {
        monitor->ReadMore(10ms);
        std::vector<json> edges = JsonLines(monitor->Out());
        return MonitorSaw(edges, 2, false) && MonitorSaw(edges, 3, true);
    })) << monitor->Out();

    std::vector<json> edges = JsonLines(monitor->Out());
    ASSERT_GE(edges.size(), 4u);
    EXPECT_EQ(edges[0]["switch"], 1);
    EXPECT_EQ(edges[0]["name"], "coin");
    EXPECT_EQ(edges[0]["made"], true);
    EXPECT_EQ(edges[1]["switch"], 1);
    EXPECT_EQ(edges[1]["made"], false);
    EXPECT_GE(edges[1]["time_ms"].get<double>() - edges[0]["time_ms"].get<double>(), 30.0);
    for (const json& edge : edges) EXPECT_EQ(edge.size(), 4u) << edge;

    // The monitor's process keeps the device started for this one.
    ToolResult switches = Run({"vornctl", "--sim", "--json", "switches", "--latches"});
    ASSERT_EQ(switches.status, 0) << switches.err;
    json rows = LastJsonLine(switches.out)["switches"];
    EXPECT_EQ(rows[0]["latched"], true) << "the press of switch 1 is still caught for the game";
    EXPECT_EQ(rows[0]["made"], false);
    EXPECT_EQ(rows[0]["made_count"], 2);
    EXPECT_EQ(rows[0]["opened_count"], 2);
    EXPECT_EQ(rows[2]["made"], true);
    EXPECT_EQ(rows[2]["made_count"], 2) << "making a switch counts in made_count";
    EXPECT_EQ(rows[2]["opened_count"], 1);

    monitor->Signal(SIGINT);
    EXPECT_EQ(monitor->Wait(), 0);
}

TEST_F(ToolTest, WatchWritesJsonLines) {
    auto watch = Start({"vornctl", "--sim", "--init", "--json", "switches", "--watch"});
    ASSERT_TRUE(WaitUntil([&] {
        watch->ReadMore(10ms);
        return JsonLines(watch->Out()).size() >= 2;
    })) << watch->Err();
    watch->Signal(SIGINT);
    EXPECT_EQ(watch->Wait(), 0);
    for (const json& line : JsonLines(watch->Out())) {
        ASSERT_TRUE(line.is_object());
        EXPECT_EQ(line["switches"].size(), 32u);
    }
}

}  // namespace
}  // namespace vorn::test
