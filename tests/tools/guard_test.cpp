// vorn-guard on the test's own board, the only process beside a game that has
// started the device: a game killed in the middle of a payout or a meter run
// leaves the motor off and the meter's units pulsed, and the guard ends on a
// signal leaving nothing behind. POSIX: the game is killed with SIGKILL and
// the guard stopped with SIGTERM or SIGINT (wine delivers no console event).
//
// VORN_GUARD_KILLS sets the kills per case (2 by default; the `crash` label
// runs many); the times from each kill to the motor off are printed.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/wait_until.h"
#include "vornctl_board.h"

namespace vorn::test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKilled = 128 + SIGKILL;

int Kills() {
    const char* value = std::getenv("VORN_GUARD_KILLS");
    return value ? std::max(1, std::atoi(value)) : 2;
}

// Milliseconds from `from` until `done` held, polled finely; -1 after 10 s.
double MsUntil(const std::function<bool()>& done, Clock::time_point from) {
    if (!vorn::test::WaitUntil(done, 10s, 100us)) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

std::string Summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * ms.size()))]; };
    char text[128];
    std::snprintf(text, sizeof text, "%zu kills: median %.2f ms, p99 %.2f ms, max %.2f ms", ms.size(), at(0.5),
                  at(0.99), ms.back());
    return text;
}

bool MotorOff() { return qmxsim_output_get(kHopperMotor) == 0 && !Hopper().motor_on; }

const std::vector<std::string> kMotorAndSensor = {"--motor", std::to_string(kHopperMotor), "--sensor",
                                                  std::to_string(kHopperSensor)};

class GuardTest : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        if (HasFatalFailure()) return;
        guard_ = Start({"vorn-guard", "--sim", "--json"});
        ASSERT_TRUE(guard_->WaitForOutput("\"started\"")) << guard_->Err();
    }
    void TearDown() override {
        if (guard_) {
            EXPECT_EQ(guard_->Stop(), 0) << guard_->Err();
        }
        ExpectNoObjectsLeft();
        ToolTest::TearDown();
    }

    // The last process to leave removes the library's objects, also after kills.
    void ExpectNoObjectsLeft() {
        for (auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
            EXPECT_NE(entry.path().filename().string().rfind(NamePrefix(), 0), 0u) << "left behind: " << entry.path();
        }
    }

    // A game paying out without end, until `coins` have left.
    std::unique_ptr<ToolProcess> StartPayingGame(bool callsDeviceInit, uint32_t coins) {
        std::vector<std::string> argv{"vornctl", "--sim"};
        if (callsDeviceInit) argv.push_back("--init");
        argv.insert(argv.end(), {"payout", "0", "60000"});
        argv.insert(argv.end(), kMotorAndSensor.begin(), kMotorAndSensor.end());
        auto game = Start(argv);
        EXPECT_TRUE(WaitUntil([&] { return Hopper().coins_out >= coins; })) << game->Err();
        return game;
    }

    std::unique_ptr<ToolProcess> guard_;
};

struct Game {
    const char* name;
    bool callsDeviceInit;  // else the guard alone has started the device
};

void PrintTo(const Game& game, std::ostream* out) { *out << game.name; }

class GameKilledBesideTheGuard : public GuardTest, public ::testing::WithParamInterface<Game> {};

// The motor goes off after each kill, and the next payout pays exactly what
// it asked for: no claim of the dead worker's is left on the motor.
TEST_P(GameKilledBesideTheGuard, MotorGoesOffAndTheNextPayoutPays) {
    FitHopper(QMXSIM_HOPPER_BOTTOMLESS);
    std::vector<double> motorOffMs;
    for (int kill = 0; kill < Kills() && !HasFailure(); ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        auto game = StartPayingGame(GetParam().callsDeviceInit, Hopper().coins_out + 2);
        ASSERT_FALSE(MotorOff()) << game->Err();
        const auto killed = Clock::now();
        game->Signal(SIGKILL);
        const double ms = MsUntil(MotorOff, killed);
        ASSERT_GE(ms, 0) << "the motor kept running after the game was killed";
        motorOffMs.push_back(ms);
        EXPECT_EQ(game->Wait(), kKilled);
        // No coin leaves once the motor is off; the last one clears the sensor
        // after its 20 ms (a payout that starts on a made sensor ends in a fault).
        ASSERT_TRUE(WaitUntil([] { return !Hopper().sensor_made; }));

        std::vector<std::string> next{"vornctl", "--sim", "--json", "payout", "0", "3"};
        next.insert(next.end(), kMotorAndSensor.begin(), kMotorAndSensor.end());
        ToolResult payout = Run(next);
        ASSERT_EQ(payout.status, 0) << payout.err;
        EXPECT_EQ(LastJsonLine(payout.out)["paid"], 3);
        EXPECT_TRUE(MotorOff());
    }
    std::printf("kill to motor off with the guard: %s\n", Summary(motorOffMs).c_str());
}

INSTANTIATE_TEST_SUITE_P(ByHowItStarted, GameKilledBesideTheGuard,
                         ::testing::Values(Game{"WithItsOwnDeviceInit", true}, Game{"WithoutDeviceInit", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The units of a meter run whose process (and meter thread) was killed are
// all pulsed, each at full length, by a meter thread of the guard's.
TEST_F(GuardTest, KilledMeterRunIsFinished) {
    constexpr uint32_t kUnits = 6;
    ASSERT_EQ(qmxsim_meter_wire(0, kMeterOutput, 0), QMXSIM_OK);
    auto game = Start({"vornctl", "--sim", "meter", "3", "add", std::to_string(kUnits), "--output",
                       std::to_string(kMeterOutput), "--step", "1"});
    ASSERT_TRUE(WaitUntil([] { return BoardMeterCount(0) >= 2; })) << game->Err();
    game->Signal(SIGKILL);
    EXPECT_EQ(game->Wait(), kKilled);
    ASSERT_TRUE(WaitUntil([] { return BoardMeterCount(0) >= kUnits; })) << "pulsed " << BoardMeterCount(0);
    // The guard's exit finishes a pulse in flight: after it the count is final.
    EXPECT_EQ(guard_->Stop(), 0) << guard_->Err();
    EXPECT_EQ(BoardMeterCount(0), kUnits);
    qmxsim_meter_state state{};
    qmxsim_meter_get(0, &state);
    EXPECT_EQ(state.short_pulses, 0u);
    EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0);
}

class GuardStopped : public GuardTest, public ::testing::WithParamInterface<int> {};

// SIGTERM (systemd's stop) and SIGINT (Ctrl-C) end it with status 0 and one
// line, through the library's own detach: the device stays open for others.
TEST_P(GuardStopped, ByASignalWithOneLine) {
    guard_->Signal(GetParam());
    EXPECT_EQ(guard_->Wait(), 0) << guard_->Err();
    std::vector<json> lines = JsonLines(guard_->Out());
    ASSERT_EQ(lines.size(), 2u) << guard_->Out();
    EXPECT_EQ(lines[1]["event"], "stopped");
    EXPECT_EQ(lines[1]["signal"], GetParam() == SIGTERM ? "SIGTERM" : "SIGINT");
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), QMXSIM_OK);
    EXPECT_EQ(device.open, 1) << "the guard closed the device";
}

INSTANTIATE_TEST_SUITE_P(BySignal, GuardStopped, ::testing::Values(SIGTERM, SIGINT), [](const auto& info) {
    return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
});

}  // namespace
}  // namespace vorn::test
