// vornctl on the simulated board: the faults a technician met (a meter
// command that crashed or returned before its pulses, a hopper left running
// after Ctrl-C, an output stuck on that no command switched off) and the
// monitor of switch edges.
#include <nlohmann/json.hpp>

#include <signal.h>

#include <sstream>

#include "tool_fixture.h"

namespace vorn::test {
namespace {

using nlohmann::json;

constexpr int kHopperMotor = 24, kHopperSensor = 10, kMeterOutput = 7;

json LastJsonLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return json::parse(last, nullptr, false);
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

uint32_t BoardMeterCount(int meter) {
    qmxsim_meter_state state{};
    qmxsim_meter_get(meter, &state);
    return state.count;
}

qmxsim_hopper_state Hopper() {
    qmxsim_hopper_state state{};
    qmxsim_hopper_get(0, &state);
    return state;
}

// The payout worker polls the exit sensor: a coin shorter than the time the
// worker may be kept off the processor on a loaded machine can pass unseen.
// Where the count must be exact, coins rest on the sensor long enough.
void FitHopper(int32_t coins, double perSecond = 10, uint32_t coinMs = 20) {
    qmxsim_hopper_config config{};
    config.motor_output = kHopperMotor;
    config.sensor_switch = kHopperSensor;
    config.coins_per_second = perSecond;
    config.coin_ms = coinMs;
    config.coins = coins;
    ASSERT_EQ(qmxsim_hopper_configure(0, &config), QMXSIM_OK);
}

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
