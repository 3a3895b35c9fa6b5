// Money safety on the simulated board: configurations that cannot pay safely
// are refused, a payout needs an open device, and a stop at any moment leaves
// the count equal to the coins that left the hopper.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "libvorn.h"
#include "payout/payout_devices.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/payout_configs.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Hopper h: motor output 3 + h, exit sensor switch 7 + h.
constexpr int kHoppers = 3;
uint16_t MotorOf(int h) { return static_cast<uint16_t>(3 + h); }
uint16_t SensorOf(int h) { return static_cast<uint16_t>(7 + h); }

class SafetyBoardTest : public SimLibraryTest {
protected:
    // Twenty coins a second, each on the sensor for 20 ms.
    static void FitHoppers() {
        for (int h = 0; h < kHoppers; ++h) FitBoardHopper(h, MotorOf(h), SensorOf(h), {.coins_per_second = 20});
    }
    static PayoutConfig Config(int h) {
        return HopperPayout(MotorOf(h), SensorOf(h), {.emptyTimeout = 2'000, .maxMadeTime = 100});
    }
    static uint32_t CoinsOut(int h) {
        qmxsim_hopper_state state{};
        EXPECT_EQ(qmxsim_hopper_get(h, &state), QMXSIM_OK);
        return state.coins_out;
    }
    static uint32_t AllCoinsOut() {
        uint32_t coins = 0;
        for (int h = 0; h < kHoppers; ++h) coins += CoinsOut(h);
        return coins;
    }
    static PayoutStatusRecord AwaitEnd(uint16_t device) {
        EXPECT_TRUE(WaitUntil([device] { return PayoutInProgress(device) == 0; })) << "still paying";
        PayoutStatusRecord status{};
        PayoutStatus(device, &status);
        return status;
    }
    static bool Configured(uint16_t device) { return PayoutConfigured(device); }
};

// ---- refused configurations -------------------------------------------------

struct RefusalCase {
    const char* name;
    uint16_t motorOutput;
    uint16_t exitSwitch;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class PayoutRefusalTest : public SafetyBoardTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override {
        SafetyBoardTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(DeviceInit(), 0);
        FitHoppers();
    }
    PayoutConfig Refused() const {
        PayoutConfig c = Config(0);
        c.motorOutput = GetParam().motorOutput;
        c.exitSwitch = GetParam().exitSwitch;
        return c;
    }
    // Device 0 still pays three coins from hopper 0 alone, as first configured.
    void ExpectTheFirstConfigurationPays() {
        Payout(0, 3);
        PayoutStatusRecord status = AwaitEnd(0);
        EXPECT_EQ(status.result, RESULT_DONE);
        EXPECT_EQ(status.paid, 3u);
        EXPECT_EQ(CoinsOut(0), 3u);
        EXPECT_EQ(AllCoinsOut(), 3u) << "no other hopper ran";
    }
    void ExpectTraced() {
        EXPECT_NE(TraceText().find("Payout device 0 refused: motor output " + std::to_string(GetParam().motorOutput)),
                  std::string::npos)
            << TraceText();
    }
};

TEST_P(PayoutRefusalTest, DeviceSetKeepsTheDeviceAsItWas) {
    PayoutConfig good = Config(0), bad = Refused();
    PayoutDeviceSet(0, &bad);
    EXPECT_FALSE(Configured(0)) << "an unconfigured device stays so";
    PayoutDeviceSet(0, &good);
    PayoutDeviceSet(0, &bad);
    ExpectTraced();
    ExpectTheFirstConfigurationPays();
}

TEST_P(PayoutRefusalTest, TableSetStoresNoneOfTheTable) {
    PayoutConfig good = Config(0), second = Config(1), bad = Refused();
    const PayoutConfig* first[] = {&good};
    ASSERT_EQ(PayoutTableSet(first, 1), 1);
    const PayoutConfig* table[] = {&second, nullptr, &bad};
    EXPECT_EQ(PayoutTableSet(table, 3), 0);
    EXPECT_FALSE(Configured(2));
    EXPECT_NE(TraceText().find("Payout device 2 refused"), std::string::npos) << TraceText();
    ExpectTheFirstConfigurationPays();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayoutRefusalTest,
    ::testing::Values(RefusalCase{"MotorAll", 255, 7}, RefusalCase{"MotorNone", 4095, 7}, RefusalCase{"MotorZero", 0, 7},
                      RefusalCase{"MotorThirtyThree", 33, 7}, RefusalCase{"MotorTopOfSixteenBits", 0xFFFF, 7},
                      RefusalCase{"SensorZero", 3, 0}, RefusalCase{"SensorThirtyThree", 3, 33},
                      RefusalCase{"SensorAlwaysMade", 3, 34}, RefusalCase{"SensorZeroWithFlags", 3, 0xC000},
                      RefusalCase{"SensorNumberAboveTheSwitches", 3, 0x3FFF | 0x4000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SafetyBoardTest, SensorFlagsAndTheWholeSwitchRangeAreAccepted) {
    for (uint16_t exitSwitch : {1, 32, 0x4000 | 7, 0x8000 | 7, 0xC000 | 32}) {
        PayoutConfig c = Config(0);
        c.exitSwitch = exitSwitch;
        const PayoutConfig* table[] = {&c};
        EXPECT_EQ(PayoutTableSet(table, 1), 1) << exitSwitch;
    }
    for (uint16_t motor : {1, 32}) {
        PayoutConfig c = Config(0);
        c.motorOutput = motor;
        PayoutDeviceSet(0, &c);
        EXPECT_EQ(payout::Device(0).config.Load().motorOutput, motor);
    }
}

// ---- a payout needs an open device ---------------------------------------

TEST_F(SafetyBoardTest, PayoutWithoutDeviceInitFailsAtOnceWithTheMotorOff) {
    FitHoppers();
    PayoutConfig c = Config(0);
    PayoutDeviceSet(0, &c);
    Payout(0, 5);
    PayoutStatusRecord status{};
    EXPECT_EQ(PayoutStatus(0, &status), 0) << "ended before the call returned";
    EXPECT_EQ(status.result, RESULT_FAILED);
    EXPECT_EQ(status.paid, 0u);
    EXPECT_EQ(status.requested, 5u);
    EXPECT_EQ(status.remaining, 5u);
    EXPECT_EQ(qmxsim_output_get(MotorOf(0)), 0);
    EXPECT_EQ(CoinsOut(0), 0u);
    EXPECT_NE(TraceText().find("Payout 0 refused: the device is not open"), std::string::npos) << TraceText();

    ASSERT_EQ(DeviceInit(), 0);
    Payout(0, 2);
    EXPECT_EQ(AwaitEnd(0).paid, 2u) << "the same device pays once the device is open";
    EXPECT_EQ(CoinsOut(0), 2u);
}

// ---- stops at random moments ------------------------------------------------

// VORN_STOP_ROUNDS stops (20 unless set: the soak label runs 500). Each
// payout asks for more than it can pay before its stop; the stop comes after
// a random number of coins and a random delay, so at any point of a coin's
// way, also while one is at the sensor. The seed is printed for a replay
// (VORN_STOP_SEED).
TEST_F(SafetyBoardTest, PaidIsTheCoinsOutAfterAStopAtAnyMoment) {
    ASSERT_EQ(DeviceInit(), 0);
    FitHoppers();
    PayoutConfig c = Config(0);
    PayoutDeviceSet(0, &c);
    const char* rounds = std::getenv("VORN_STOP_ROUNDS");
    const char* seedText = std::getenv("VORN_STOP_SEED");
    const int count = rounds ? std::atoi(rounds) : 20;
    const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : std::random_device{}();
    std::printf("stops %d, seed %u\n", count, seed);
    std::minstd_rand random(seed);
    std::uniform_int_distribution<uint32_t> coinsFirst(0, 2);
    std::uniform_int_distribution<int> delayUs(0, 60'000);  // more than one coin's period of 50 ms
    int mismatches = 0;
    for (int round = 0; round < count; ++round) {
        uint32_t before = CoinsOut(0);
        uint32_t wait = coinsFirst(random);
        int delay = delayUs(random);
        Payout(0, 1000);
        ASSERT_TRUE(WaitUntil([&] { return CoinsOut(0) - before >= wait; })) << "round " << round;
        std::this_thread::sleep_for(std::chrono::microseconds(delay));  // the random moment, not a wait for a result
        PayoutStop(0);
        PayoutStatusRecord status = AwaitEnd(0);
        uint32_t out = CoinsOut(0) - before;
        EXPECT_EQ(status.paid, out) << "round " << round << ", seed " << seed;
        EXPECT_EQ(status.remaining, 1000u - status.paid);
        EXPECT_EQ(status.result, RESULT_FAILED);
        EXPECT_EQ(qmxsim_output_get(MotorOf(0)), 0);
        if (status.paid != out && ++mismatches >= 5) FAIL() << "stopped after five mismatches; seed " << seed;
    }
}

}  // namespace
}  // namespace vorn::test
