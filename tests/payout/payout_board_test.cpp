// Payouts end to end on the simulated board's hoppers, in real time: the
// board's coins, the driver's events, the input image and the worker together.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <thread>

#include "libvorn.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/child_process.h"
#include "tests/support/payout_configs.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// The wiring of one hopper, with outputs and switches numbered as the payout configuration numbers
// them. FitHopper gives it to the simulated board and Config to the library, so both sides agree.
struct Hopper {
    int motorOutput;
    int sensorSwitch;
};
// The two hoppers share neither an output nor a switch, which lets the parallel test run them side
// by side.
constexpr Hopper kHoppers[] = {{3, 7}, {14, 20}};

class HopperBoardTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        // A failed ASSERT in the base set-up returns from that function only. Without this check
        // DeviceInit would run on a fixture that is not ready.
        if (HasFatalFailure()) return;
        ASSERT_EQ(DeviceInit(), 0);
    }

    // About ten coins a second, each making the sensor for about 20 ms.
    static void FitHopper(int h, int32_t coins) {
        FitBoardHopper(h, kHoppers[h].motorOutput, kHoppers[h].sensorSwitch, {.coins = coins});
    }
    static PayoutConfig Config(int h) {
        return HopperPayout(static_cast<uint16_t>(kHoppers[h].motorOutput),
                            static_cast<uint16_t>(kHoppers[h].sensorSwitch), {.emptyTimeout = 1'000, .maxMadeTime = 300});
    }
    static qmxsim_hopper_state Board(int h) {
        qmxsim_hopper_state state{};
        EXPECT_EQ(qmxsim_hopper_get(h, &state), QMXSIM_OK);
        return state;
    }
    static PayoutStatusRecord AwaitEnd(uint16_t device, std::chrono::seconds limit = 30s) {
        WaitUntil([device] { return PayoutInProgress(device) == 0; }, limit);
        PayoutStatusRecord status{};
        EXPECT_EQ(PayoutStatus(device, &status), 0) << "still paying after " << limit.count() << " s";
        return status;
    }
    // The coins the board let out against those the payout counted. A coin
    // reaches the sensor 80 ms after the one before left it; a build slowed
    // down by a sanitizer may switch the motor off only after the next coin is
    // on its way, which then leaves uncounted (the hopper's overshoot).
    static void ExpectBoardLetOut(int h, uint32_t paid) {
        uint32_t out = Board(h).coins_out;
#if defined(VORN_SLOW_BUILD)
        EXPECT_TRUE(out == paid || out == paid + 1) << out << " coins left, " << paid << " counted";
#else
        EXPECT_EQ(out, paid);
#endif
    }
    static void ExpectMotorOff(int h) {
        EXPECT_EQ(qmxsim_output_get(kHoppers[h].motorOutput), 0);
        EXPECT_EQ(Board(h).motor_on, 0);
    }
};

class CoinCountTest : public HopperBoardTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(CoinCountTest, PaysExactlyTheCoinsThatLeftTheHopper) {
    uint16_t count = GetParam();
    // The fill of 200 exceeds the largest count of 50, so the hopper cannot run empty and end the
    // payout early.
    FitHopper(0, 200);
    PayoutConfig config = Config(0);
    PayoutDeviceSet(0, &config);
    Payout(0, count);
    PayoutStatusRecord status = AwaitEnd(0);
    EXPECT_EQ(status.result, RESULT_DONE);
    EXPECT_EQ(status.paid, count);
    EXPECT_EQ(status.remaining, 0u);
    ExpectBoardLetOut(0, count);
    ExpectMotorOff(0);
}

INSTANTIATE_TEST_SUITE_P(Coins, CoinCountTest, ::testing::Values(1, 5, 50));

TEST_F(HopperBoardTest, TwoDevicesPayInParallel) {
    FitHopper(0, 200);
    FitHopper(1, 200);
    PayoutConfig first = Config(0), second = Config(1);
    PayoutDeviceSet(0, &first);
    PayoutDeviceSet(1, &second);
    Payout(0, 12);
    Payout(1, 7);
    // Seven coins take about 0.7 s and twelve about 1.2 s. Waiting for the shorter payout first
    // leaves roughly half a second in which device 0 must still be paying.
    EXPECT_EQ(AwaitEnd(1).paid, 7u);
    EXPECT_EQ(PayoutInProgress(0), 1) << "the longer payout runs on";
    EXPECT_EQ(AwaitEnd(0).paid, 12u);
    ExpectBoardLetOut(0, 12);
    ExpectBoardLetOut(1, 7);
    ExpectMotorOff(0);
    ExpectMotorOff(1);
}

TEST_F(HopperBoardTest, EmptyHopperEndsAfterTheTimeout) {
    FitHopper(0, 3);
    PayoutConfig config = Config(0);
    PayoutDeviceSet(0, &config);
    // The capture has to be in place before Payout, because the worker starts printing on its own
    // thread right away.
    ConsoleCapture console;
    Payout(0, 5);
    PayoutStatusRecord status = AwaitEnd(0);
    EXPECT_EQ(status.result, RESULT_EMPTY);
    EXPECT_EQ(status.paid, 3u);
    EXPECT_EQ(status.remaining, 2u);
    // The 3 after OFF is the motor output of hopper 0, not the number of coins paid.
    EXPECT_NE(console.Text().find("EMPTY\nOFF 3\n"), std::string::npos);
    ExpectMotorOff(0);
}

TEST_F(HopperBoardTest, JammedSensorIsASensorFault) {
    FitHopper(0, 200);
    PayoutConfig config = Config(0);
    PayoutDeviceSet(0, &config);
    ConsoleCapture console;
    Payout(0, 5);
    ASSERT_TRUE(WaitUntil([] { return Board(0).coins_out >= 1; })) << "the hopper never paid";
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_JAM, 1), QMXSIM_OK);
    PayoutStatusRecord status = AwaitEnd(0);
    EXPECT_EQ(status.result, RESULT_FAILED);
    EXPECT_LT(status.paid, 5u);
    uint32_t out = Board(0).coins_out;
    EXPECT_TRUE(out == status.paid || out == status.paid + 1) << "at most the coin stuck at the sensor is not counted";
    EXPECT_NE(console.Text().find("Failure = 18\n"), std::string::npos);
    ExpectMotorOff(0);
}

TEST_F(HopperBoardTest, CycleTimeForcesAPauseAndThePayoutCompletes) {
    FitHopper(0, 200);
    PayoutConfig config = Config(0);
    // Six coins, 100 ms apart, cannot fit into 250 ms of running, so at least one pause is forced.
    // The pause of 400 ms stays below the empty timeout of 1000 ms; a pause as long as that
    // timeout would end the payout as empty.
    config.cycleTime = 250;
    config.pauseTime = 400;
    PayoutDeviceSet(0, &config);
    ConsoleCapture console;
    auto started = std::chrono::steady_clock::now();
    Payout(0, 6);
    PayoutStatusRecord status = AwaitEnd(0);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(status.result, RESULT_DONE);
    EXPECT_EQ(status.paid, 6u);
    ExpectBoardLetOut(0, 6);
    std::string text = console.Text();
    EXPECT_NE(text.find("**CYCLE TIME - OFF ["), std::string::npos);
    EXPECT_LT(text.find("**CYCLE TIME - OFF ["), text.find("PAUSE FINISHED\n"));
    EXPECT_GE(took, 400ms) << "the motor rested for the pause";
    ExpectMotorOff(0);
}

TEST_F(HopperBoardTest, ProcessThatExitsMidPayoutLeavesTheMotorOff) {
    FitHopper(0, QMXSIM_HOPPER_BOTTOMLESS);
    std::vector<std::string> env = ChildEnvironment();
    ChildProcess payer({VORN_HOST_PROBE, "payout", std::to_string(kHoppers[0].motorOutput),
                        std::to_string(kHoppers[0].sensorSwitch), "1000"},
                       env);
    std::optional<std::string> line;
    do line = payer.ReadLine();  // past the start-up lines
    while (line && line->rfind("paying", 0) != 0 && line->rfind("not paying", 0) != 0);
    ASSERT_EQ(line, "paying");
    ASSERT_TRUE(WaitUntil([] { return Board(0).coins_out >= 3; }, 10s)) << "the hopper runs";
    payer.AskToLeave();
    EXPECT_EQ(payer.Wait(), 0);
    ExpectMotorOff(0);
}

#if !defined(_WIN32)
// The paying process is stopped (SIGSTOP, SIGCONT) while its hopper runs; the
// board and the driver's events run on meanwhile in this process, which
// received them first and whose lamp thread watches the machine.
class StoppedPayerTest : public HopperBoardTest {
protected:
    // Coins 200 ms apart, 8 ms each on the sensor.
    void SetUp() override {
        HopperBoardTest::SetUp();
        if (HasFatalFailure()) return;
        FitBoardHopper(0, kHoppers[0].motorOutput, kHoppers[0].sensorSwitch, {.coins_per_second = 5, .coin_ms = 8});
    }
    std::unique_ptr<ChildProcess> StartPayer(uint16_t coins) {
        auto payer = std::make_unique<ChildProcess>(
            std::vector<std::string>{VORN_HOST_PROBE, "payout", std::to_string(kHoppers[0].motorOutput),
                                     std::to_string(kHoppers[0].sensorSwitch), std::to_string(coins), "report"},
            ChildEnvironment());
        std::optional<std::string> line;
        do line = payer->ReadLine();  // past the start-up lines
        while (line && line->rfind("paying", 0) != 0 && line->rfind("not paying", 0) != 0);
        EXPECT_EQ(line, "paying");
        return payer;
    }
    static std::optional<std::string> ResultLine(ChildProcess& payer) {
        std::optional<std::string> line;
        do line = payer.ReadLine();  // past the worker's console lines
        while (line && line->rfind("paid ", 0) != 0);
        return line;
    }
};

// Stops shorter than the worker's lease: coins come and go while it is not
// scheduled, and it still counts every one and stops the motor after the last
// one asked for. On a machine with far more work than processors a stop and
// the wait for a processor after it can outlast the lease; then the run ends
// failed, and still with every coin that left counted.
TEST_F(StoppedPayerTest, StopsShorterThanTheLeaseLoseNoCoinAndEndTheRunDone) {
    constexpr auto kStop = 12ms;
    constexpr uint16_t kCoins = 30;
    auto payer = StartPayer(kCoins);
    ASSERT_FALSE(HasFailure());
    const unsigned seed = std::random_device{}();
    std::minstd_rand random(seed);
    std::uniform_int_distribution<int> runMs(10, 40);
    uint32_t coinsWhileStopped = 0;
    // One stop and run a look, until the run ends; the stops and runs are
    // the chosen moments, not waits for a result.
    auto stopAndRun = [&] {
        if (!Board(0).motor_on) return true;
        uint32_t before = Board(0).coins_out;
        payer->Kill(SIGSTOP);
        std::this_thread::sleep_for(kStop);
        coinsWhileStopped += Board(0).coins_out - before;
        payer->Kill(SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(runMs(random)));
        return false;
    };
    EXPECT_TRUE(WaitUntil(stopAndRun, 60s)) << "the run never ended";
    // Paid is every coin that left: a coin on its way when the worker, late,
    // switched the motor off is paid too.
    unsigned paid = 0;
    int end = 0;
    std::optional<std::string> result = ResultLine(*payer);
    ASSERT_TRUE(result && std::sscanf(result->c_str(), "paid %u result %d", &paid, &end) == 2);
    EXPECT_EQ(paid, Board(0).coins_out) << *result << ", seed " << seed;
    EXPECT_TRUE((end == RESULT_DONE && paid >= kCoins) || end == RESULT_FAILED) << *result << ", seed " << seed;
    ExpectMotorOff(0);
    EXPECT_GE(coinsWhileStopped, 1u) << "the worker was stopped while coins passed";
    payer->AskToLeave();
    EXPECT_EQ(payer->Wait(), 0);
}

// A stop past the lease: the motor goes off while the process is stopped,
// no coin leaves after that, and once it runs again the worker counts the
// coins that left and ends the run failed, its motor never on again.
TEST_F(StoppedPayerTest, StopPastTheLeaseStopsTheMotorAndTheRunEndsWithEveryCoinCounted) {
    auto payer = StartPayer(1000);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitUntil([] { return Board(0).coins_out >= 2; })) << "the hopper runs";
    payer->Kill(SIGSTOP);
    auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(WaitUntil([] { return Board(0).motor_on == 0; }, 10s)) << "the motor runs on";
    double offMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopped).count();
    std::printf("[ figures  ] stopped payer: motor off %.1f ms after the stop\n", offMs);
    // Whatever coasted out has left long before the process runs again.
    uint32_t out = Board(0).coins_out;
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Board(0).coins_out, out) << "coins left after the motor stopped";
    payer->Kill(SIGCONT);
    EXPECT_EQ(ResultLine(*payer), "paid " + std::to_string(out) + " result -2")
        << "motor off " << offMs << " ms after the stop";
    ExpectMotorOff(0);
    payer->AskToLeave();
    EXPECT_EQ(payer->Wait(), 0);
}
#endif

}  // namespace
}  // namespace vorn::test
