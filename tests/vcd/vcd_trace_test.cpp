// vorn-board trace read back by a VCD reader of its own (sigrok-cli, which
// re-emits what it read as a VCD of its own): the edges it saw are the board's
// output and input histories, as the control interface gives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sim/board_fixture.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

namespace {

using qmxsim_test::kMs;
using vorn::test::ChildProcess;
using vorn::test::FitBoardHopper;

// One level change: `time_us` counts from VCD time 0 and `level` is the level after the change.
// The defaulted equality lets whole edge lists be compared.
struct Edge {
    uint64_t time_us;
    bool level;
    bool operator==(const Edge&) const = default;
};
// Lets a failed comparison print an edge readably: a rise 3.017 ms after time 0 shows as
// "1@3017us".
std::ostream& operator<<(std::ostream& out, const Edge& edge) {
    return out << edge.level << "@" << edge.time_us << "us";
}

// Every signal's level at time 0 and its changes after.
struct Waves {
    // A signal that never changes has an entry in `initial` but none in `edges`; both builders of
    // a Waves keep to this, as the maps are compared key by key.
    std::map<std::string, bool> initial;
    std::map<std::string, std::vector<Edge>> edges;
};

// A file that does not exist yet reads as an empty string, which lets a test poll for text in a
// file another process has still to create.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value changes of a VCD as sigrok-cli writes it: "$var wire 1 CODE NAME
// $end" declarations, then "#TIME" and "0CODE"/"1CODE" words.
Waves ParseVcd(const std::string& text) {
    std::istringstream words(text);
    std::map<std::string, std::string> names;
    std::string word;
    // Header words other than "$var" are passed over, the time scale among them, so the "#TIME"
    // numbers are taken to be microseconds as they stand.
    while (words >> word && word != "$enddefinitions") {
        if (word != "$var") continue;
        std::string type, width, code, name;
        words >> type >> width >> code >> name;
        names[code] = name;
    }
    Waves waves;
    uint64_t time = 0;
    while (words >> word) {
        if (word[0] == '#') {
            time = std::stoull(word.substr(1));
        } else if (word[0] == '0' || word[0] == '1') {
            // A code that was not declared in the header throws here instead of being dropped.
            const std::string& name = names.at(word.substr(1));
            bool level = word[0] == '1';
            // Values at time 0 are starting levels, not changes; from the first later "#TIME" on,
            // each value counts as an edge.
            if (time == 0 && !waves.edges.count(name)) {
                waves.initial[name] = level;
            } else {
                waves.edges[name].push_back({time, level});
            }
        }
    }
    return waves;
}

// The waves the board's histories describe from board time `origin` (VCD
// time 0) to now: the levels at `origin`, with everything up to it folded in,
// and the changes after it.
class Expected {
public:
    explicit Expected(uint64_t origin) : origin_(origin) {}

    // Signals are keyed by name, so one output can feed several: output 24 is both its own signal
    // and, inverted, the hopper's motor. The bool of the pair says whether to invert.
    void Output(int n, const std::string& name) { outputs_by_name_[name] = {n, false}; }
    void InvertedOutput(int n, const std::string& name) { outputs_by_name_[name] = {n, true}; }
    void Switch(int n, const std::string& name) { switches_by_name_[name] = n; }

    // Replays the two histories separately. Changes at or before `origin_` only set the starting
    // levels, later ones become edges, and each registered name gets an initial level even if
    // nothing ever happened to it.
    Waves Build() const {
        Waves waves;
        std::vector<qmxsim_output_change> outputs(QMXSIM_OUTPUT_HISTORY_CAPACITY);
        outputs.resize(size_t(std::max(0, qmxsim_output_history(0, outputs.data(), int(outputs.size())))));
        // The levels before the oldest change come from that change's old word; the loop then
        // moves on to the new word of the last change not after the origin.
        uint32_t word = outputs.empty() ? 0 : outputs.front().old_word;
        for (const qmxsim_output_change& c : outputs) {
            if (c.time_ns <= origin_) word = c.new_word;
        }
        for (const auto& [name, output] : outputs_by_name_)
            waves.initial[name] = Level(word, output.first) != output.second;
        // A change holds the whole output word, so the XOR of old and new picks out the outputs
        // that moved. From 0x80 to 0x88 in one port only the bit of value 0x08 differs, and only
        // signals on that output get an edge.
        for (const qmxsim_output_change& c : outputs) {
            if (c.time_ns <= origin_) continue;
            for (const auto& [name, output] : outputs_by_name_) {
                if (Level(c.old_word ^ c.new_word, output.first)) {
                    waves.edges[name].push_back({Us(c.time_ns), Level(c.new_word, output.first) != output.second});
                }
            }
        }

        std::vector<qmxsim_input_change> inputs(QMXSIM_INPUT_HISTORY_CAPACITY);
        inputs.resize(size_t(std::max(0, qmxsim_input_history(0, inputs.data(), int(inputs.size())))));
        std::map<int, bool> made;  // switches open before their first change
        for (const auto& [name, n] : switches_by_name_) made[n] = false;
        bool started = false;
        for (const qmxsim_input_change& c : inputs) {
            // Leaves out the kinds numbered after the end of a pulse; the three that remain are
            // the ones that open or close a switch.
            if (c.kind > QMXSIM_INPUT_PULSE_END) continue;
            // The starting levels are taken just before the first change after the origin is
            // applied, when `made` holds the sum of all earlier ones.
            if (!started && c.time_ns > origin_) {
                for (const auto& [name, n] : switches_by_name_) waves.initial[name] = made[n];
                started = true;
            }
            bool level = c.kind == QMXSIM_INPUT_PULSE || (c.kind == QMXSIM_INPUT_SWITCH && c.value != 0);
            // Setting a switch to the level it already has is no edge. This comparison also has to
            // run before the origin, to keep `made` current.
            if (made[c.target] == level) continue;
            made[c.target] = level;
            if (!started) continue;
            for (const auto& [name, n] : switches_by_name_) {
                if (n == c.target) waves.edges[name].push_back({Us(c.time_ns), level});
            }
        }
        // No switch changed after the origin, so the levels reached at the end of the history are
        // the starting levels too.
        if (!started) {
            for (const auto& [name, n] : switches_by_name_) waves.initial[name] = made[n];
        }
        return waves;
    }

private:
    // Outputs count from 1 and bits from 0: output 9 is bit 8, the lowest bit of port 1.
    static bool Level(uint32_t word, int n) { return (word >> (n - 1)) & 1; }
    // The origin is subtracted before the division, so rounding down applies to the distance from
    // VCD time 0 and not to the board time. Only valid for times not before the origin.
    uint64_t Us(uint64_t time_ns) const { return (time_ns - origin_) / 1000; }

    uint64_t origin_;
    std::map<std::string, std::pair<int, bool>> outputs_by_name_;
    std::map<std::string, int> switches_by_name_;
};

// Sets up a board with a hopper motor on output 24 and a meter coil on output 20, plays a fixed
// session on it, has the tool trace it from a process of its own, and compares what sigrok-cli
// read with what the histories say.
class VcdTraceTest : public qmxsim_test::BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        // Skipping in SetUp keeps the test body from running, so the bodies can count on
        // sigrok-cli.
        if (std::system("command -v sigrok-cli >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "sigrok-cli not found (scripts/install-deps installs it): the VCD is not read back";
        }
        vcd_ = std::filesystem::path(state_dir_) / "trace.vcd";
        layout_ = std::filesystem::path(state_dir_) / "cabinet.json";
        // These names end up in the signal names with their spaces as underscores: "Coin in" on
        // switch 1 gives "sw1_Coin_in".
        std::ofstream(layout_) << R"({"name": "Test cabinet", "switches": {"1": {"name": "Coin in", "key": "c"}},
            "lamps": {"24": {"name": "Hopper motor"}, "9": {"name": "Start lamp", "color": "#ffb000"}},
            "meters": {"0": {"name": "Coins in"}}, "hoppers": {"0": {"name": "Main"}}})";
        // On the manual clock board time moves with the Advance calls, which makes the edge times
        // and the tests' origins exact.
        ASSERT_EQ(qmxsim_clock_set_manual(1), QMXSIM_OK);
        FitBoardHopper(0, 24, 10, {.coins = 0, .motor_active_low = true});  // motor runs while output 24 is off
        ASSERT_EQ(qmxsim_meter_wire(0, 20, 0), QMXSIM_OK);
    }

    // Outputs flashing, a meter pulse, the motor, a held switch and a pulse,
    // `rounds` times, each change a few ms after the one before.
    void PlayASession(int rounds) {
        // A round lasts 63.267 ms and ends with output 24 on, the others off and switch 1 open.
        // The origin of the "last seconds" test is counted back through these steps, so a changed
        // duration here moves it.
        for (int round = 0; round < rounds; ++round) {
            ASSERT_EQ(qmxsim_switch_set(1, 1), QMXSIM_OK);
            Advance(3 * kMs + 17000);
            ASSERT_EQ(WritePort(1, 0x01), 0);  // output 9
            ASSERT_EQ(WritePort(2, 0x80), 0);  // output 24: motor stopped
            Advance(5 * kMs);
            ASSERT_EQ(qmxsim_switch_pulse(5, 12), QMXSIM_OK);
            Advance(20 * kMs + 250000);
            ASSERT_EQ(WritePort(2, 0x88), 0);  // output 20: meter coil
            Advance(25 * kMs);
            ASSERT_EQ(WritePort(2, 0x00), 0);  // motor runs
            ASSERT_EQ(WritePort(0, 0x81), 0);  // outputs 1 and 8
            Advance(7 * kMs);
            ASSERT_EQ(qmxsim_switch_set(1, 0), QMXSIM_OK);
            ASSERT_EQ(WritePort(1, 0x00), 0);
            Advance(2 * kMs);
            ASSERT_EQ(WritePort(2, 0x80), 0);
            ASSERT_EQ(WritePort(0, 0x00), 0);
            Advance(1 * kMs);
        }
    }

    // Must match the layout written in SetUp. Outputs 24 and 20 appear twice, once by number and
    // once as the motor or coil wired to them.
    static void ExpectNamedSignals(Expected& expected) {
        for (int n = 1; n <= 32; ++n) {
            std::string suffix = n == 24 ? "_Hopper_motor" : n == 9 ? "_Start_lamp" : "";
            expected.Output(n, "out" + std::to_string(n) + suffix);
            expected.Switch(n, "sw" + std::to_string(n) + (n == 1 ? "_Coin_in" : ""));
        }
        expected.InvertedOutput(24, "hopper0_Main_motor");
        expected.Output(20, "meter0_Coins_in_coil");
    }

    int RunBoardTool(const std::vector<std::string>& args) {
        std::vector<std::string> argv{VORN_BOARD};
        argv.insert(argv.end(), args.begin(), args.end());
        ChildProcess tool(argv);
        return tool.Wait();
    }

    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. If sigrok-cli
    // writes nothing, the result is an empty Waves and the comparison that follows fails as well.
    Waves ReadBack() {
        std::filesystem::path out = std::filesystem::path(state_dir_) / "read-back.vcd";
        std::string command = "sigrok-cli -I vcd -i '" + vcd_.string() + "' -O vcd -o '" + out.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ParseVcd(ReadText(out));
    }

    // Compares names as well as values, so a signal present on one side only is a failure.
    static void ExpectSameWaves(const Waves& seen, const Waves& expected) {
        EXPECT_EQ(seen.initial, expected.initial);
        EXPECT_EQ(seen.edges, expected.edges);
    }

    std::filesystem::path vcd_, layout_;
};

TEST_F(VcdTraceTest, TheWholeHistoryReadsBackAsTheBoardsEdges) {
    PlayASession(3);
    ASSERT_EQ(RunBoardTool({"trace", "--vcd", vcd_.string(), "--layout", layout_.string()}), 0);

    qmxsim_output_change first_output{};
    qmxsim_input_change first_input{};
    ASSERT_EQ(qmxsim_output_history(0, &first_output, 1), 1);
    ASSERT_EQ(qmxsim_input_history(0, &first_input, 1), 1);
    // VCD time 0 is the earlier of the two oldest changes. What changed at that very moment
    // belongs to the initial levels and gives no edge.
    Expected expected(std::min(first_output.time_ns, first_input.time_ns));
    ExpectNamedSignals(expected);
    Waves seen = ReadBack();
    ExpectSameWaves(seen, expected.Build());
    EXPECT_EQ(seen.edges["sw5"].size(), 6u);  // three pulses, each with its end
}

TEST_F(VcdTraceTest, TheLastSecondsStartFromTheLevelsOfTheirFirstMoment) {
    PlayASession(2);
    // From the middle of the second round's pulse on: switches 1 and 5 made,
    // outputs 9 and 24 on (the motor stopped).
    uint64_t now = qmxsim_now_ns();
    // Counting back from the end, 1 + 2 + 7 + 25 + 20 ms reaches 0.25 ms after the start of the 12
    // ms pulse on switch 5. It must equal the 0.055 seconds given to the tool.
    uint64_t origin = now - 55 * kMs;
    ASSERT_EQ(RunBoardTool({"trace", "--vcd", vcd_.string(), "--seconds", "0.055", "--layout", layout_.string()}), 0);

    Expected expected(origin);
    ExpectNamedSignals(expected);
    Waves seen = ReadBack();
    EXPECT_TRUE(seen.initial["sw5"] && seen.initial["out9_Start_lamp"] && !seen.initial["hopper0_Main_motor"]);
    ExpectSameWaves(seen, expected.Build());
}

TEST_F(VcdTraceTest, FollowingWritesTheChangesFromItsStartUntilInterrupted) {
    PlayASession(1);
    // Board time stands still until the next session, so however long the tool takes to start, its
    // time 0 is this moment.
    uint64_t origin = qmxsim_now_ns();
    ChildProcess tool({VORN_BOARD, "trace", "--vcd", vcd_.string(), "--follow"});
    // The header is out once the tool has taken the board's levels.
    ASSERT_TRUE(vorn::test::WaitUntil([&] { return ReadText(vcd_).find("$enddefinitions") != std::string::npos; },
                                      std::chrono::seconds(20)));
    PlayASession(2);
    // The session ends with an output change: wait for its time in the file.
    qmxsim_output_change last{};
    uint64_t seq = 0;
    while (qmxsim_output_history(seq, &last, 1) == 1) seq = last.seq;
    // The line breaks on both sides keep a longer number from matching. Two rounds end with an
    // output change 1 ms before their end, at 126.534 - 1 ms, so the line is "#125534".
    std::string last_time = "\n#" + std::to_string((last.time_ns - origin) / 1000) + "\n";
    ASSERT_TRUE(vorn::test::WaitUntil([&] { return ReadText(vcd_).find(last_time) != std::string::npos; },
                                      std::chrono::seconds(20)));
    tool.Kill(SIGINT);
    ASSERT_EQ(tool.Wait(), 0);

    Expected expected(origin);
    // The tool was given no layout here, so the signals carry numbers only.
    for (int n = 1; n <= 32; ++n) {
        expected.Output(n, "out" + std::to_string(n));
        expected.Switch(n, "sw" + std::to_string(n));
    }
    expected.InvertedOutput(24, "hopper0_motor");
    expected.Output(20, "meter0_coil");
    Waves seen = ReadBack();
    ExpectSameWaves(seen, expected.Build());
}

}  // namespace
