// The exported payout calls: the device table, the queries, and Payout's claim
// and worker start.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "library/library.h"
#include "libvorn.h"
#include "payout/payout_devices.h"
#include "payout/worker_threads.h"
#include "tests/support/library_fixture.h"
#include "tests/support/payout_configs.h"
#include "tests/support/test_seams.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Both times are far beyond what a test waits, so a payout that gets no coins is still running
// when the test looks at it.
PayoutConfig HopperConfig(uint16_t motorOutput = 5, uint16_t exitSwitch = 9) {
    return HopperPayout(motorOutput, exitSwitch, {.cycleTime = 60'000, .emptyTimeout = 3'600'000});
}

class PayoutExportsTest : public LibraryTest {
protected:
    // Payout runs only on an open device: as a DeviceInit leaves it.
    void SetUp() override {
        LibraryTest::SetUp();
        State().deviceOpen.store(1);
    }
    void TearDown() override {
        // The counting launcher captures this, so it must be gone before the fixture is; a later
        // Payout would otherwise call into a destroyed object.
        test::SetPayoutWorkerLauncher({});
        LibraryTest::TearDown();
    }

    // Workers are not started; the launches are counted instead.
    void CountLaunchesInstead(bool succeed = true) {
        // The count goes up before the result is returned, so a launch that is made to fail is
        // counted too.
        test::SetPayoutWorkerLauncher([this, succeed](int) {
            ++launches;
            return succeed;
        });
    }

    static bool Configured(uint16_t device) { return PayoutConfigured(device); }
    // Bit d stands for device d: a table that fills all ten devices gives 0x3FF, and one that
    // skips device 3 of five gives 0b10111.
    static uint16_t ConfiguredMask() {
        uint16_t mask = 0;
        for (uint16_t d = 0; d < payout::kDeviceCount; ++d) mask |= Configured(d) ? 1u << d : 0u;
        return mask;
    }
    // The record starts zeroed because PayoutStatus leaves it untouched for a device it does not
    // answer for; such a device reads as all zeros here.
    static PayoutStatusRecord Status(uint16_t device) {
        PayoutStatusRecord record{};
        PayoutStatus(device, &record);
        return record;
    }
    // Outputs count from 1, so output 5 is bit 4 of the word. The argument must be 1 to 32 to keep
    // the shift in range.
    bool MotorOn(int output) { return (State().outputWord.load() >> (output - 1)) & 1u; }

    // Atomic because Payout calls the launcher on the caller's thread, and some tests call it from
    // several threads at once.
    std::atomic<int> launches{0};
};

struct TableCase {
    const char* name;
    std::function<int32_t()> call;
    int32_t result;
    uint16_t configuredMask;
};

// Lets a failing case show its name; the std::function member has no readable printed form.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.name; }

class DeviceTableTest : public PayoutExportsTest, public ::testing::WithParamInterface<TableCase> {};

TEST_P(DeviceTableTest, StoresConfigurationsForValidDevicesOnly) {
    EXPECT_EQ(GetParam().call(), GetParam().result);
    EXPECT_EQ(ConfiguredMask(), GetParam().configuredMask);
}

const PayoutConfig kConfig = HopperConfig();

// Every entry points at the same kConfig, except a null one at nullAt. That index must be below
// count, and count must not be negative, since it becomes the vector's size.
int32_t TableSet(int count, int nullAt = -1) {
    std::vector<const PayoutConfig*> configs(static_cast<std::size_t>(count), &kConfig);
    if (nullAt >= 0) configs[static_cast<std::size_t>(nullAt)] = nullptr;
    return PayoutTableSet(configs.data(), count);
}

// The result is the count passed in, not the number stored: twelve entries return 12 though ten
// devices exist, and a null array of four returns 4 and stores nothing. Zero and negative counts
// return 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTableTest,
    ::testing::Values(
        TableCase{"DeviceSetNine",
                  [] {
                      PayoutDeviceSet(9, &kConfig);
                      return 0;
                  },
                  0, 1u << 9},
        TableCase{"DeviceSetNullConfig",
                  [] {
                      PayoutDeviceSet(2, nullptr);
                      return 0;
                  },
                  0, 0},
        TableCase{"DeviceSetInvalidNumbers",
                  [] {
                      PayoutDeviceSet(10, &kConfig);
                      PayoutDeviceSet(0xFFFF, &kConfig);
                      return 0;
                  },
                  0, 0},
        TableCase{"TableOfTwelve", [] { return TableSet(12); }, 12, 0x3FF},
        TableCase{"TableNullLeavesUnconfigured", [] { return TableSet(5, 3); }, 5, 0b10111},
        TableCase{"TableNullKeepsEarlierConfiguration",
                  [] {
                      PayoutDeviceSet(3, &kConfig);
                      return TableSet(5, 3);
                  },
                  5, 0b11111},
        TableCase{"TableCountZero", [] { return PayoutTableSet(nullptr, 0); }, 0, 0},
        TableCase{"TableCountNegative",
                  [] {
                      const PayoutConfig* one = &kConfig;
                      return PayoutTableSet(&one, -1);
                  },
                  0, 0},
        TableCase{"TableNullArray", [] { return PayoutTableSet(nullptr, 4); }, 4, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PayoutExportsTest, UnconfiguredAndInvalidDevicesAnswerNothing) {
    PayoutDeviceSet(1, &kConfig);
    // 0 and 9 are valid but unconfigured; 10 and 0xFFFF lie past the table. That is why the
    // stopRequest check below is limited to indices under kDeviceCount.
    for (uint16_t device : {0, 9, 10, 0xFFFF}) {
        SCOPED_TRACE(device);
        PayoutStop(device);
        EXPECT_EQ(PayoutInProgress(device), 0);
        PayoutStatusRecord record;
        std::memset(&record, 0x5A, sizeof record);
        EXPECT_EQ(PayoutStatus(device, &record), 0);
        EXPECT_EQ(record.requested, 0x5A5A5A5Au) << "record left as it was";
        if (device < payout::kDeviceCount) {
            EXPECT_EQ(payout::Device(device).stopRequest, 0);
        }
    }
}

TEST_F(PayoutExportsTest, ConfiguredDeviceStartsWithAZeroStatus) {
    PayoutDeviceSet(8, &kConfig);
    PayoutStatusRecord record;
    std::memset(&record, 0x5A, sizeof record);
    EXPECT_EQ(PayoutStatus(8, &record), 0);
    PayoutStatusRecord zero{};
    EXPECT_EQ(std::memcmp(&record, &zero, sizeof record), 0);
}

TEST_F(PayoutExportsTest, ReconfigurationReplacesTheConfigurationOnly) {
    CountLaunchesInstead();
    PayoutDeviceSet(6, &kConfig);
    // No worker runs to release the claim, so the device is still paying when the new
    // configuration arrives.
    Payout(6, 3);
    PayoutConfig other = HopperConfig(17, 0x8000 | 21);
    other.options = 0x1207;
    PayoutDeviceSet(6, &other);
    PayoutConfig stored = payout::Device(6).config.Load();
    EXPECT_EQ(stored.motorOutput, 17);
    EXPECT_EQ(stored.exitSwitch, 0x8000 | 21);
    EXPECT_EQ(stored.emptyTimeout, other.emptyTimeout);
    EXPECT_EQ(stored.options, 0x1207);
    EXPECT_EQ(Status(6).requested, 3u);
    EXPECT_EQ(PayoutInProgress(6), 1);
}

TEST_F(PayoutExportsTest, PayoutClaimsAndResetsTheStatusButKeepsTheLastResult) {
    CountLaunchesInstead();
    PayoutDeviceSet(4, &kConfig);
    // Leftovers of an earlier payout are planted by hand: the next claim must reset paid from 9 to
    // 0 but leave the result.
    payout::Device(4).status.result = RESULT_EMPTY;
    payout::Device(4).status.paid = 9;
    // Comes before the claim on purpose: a stop flag that survived into the new payout would end
    // it at once.
    PayoutStop(4);
    Payout(4, 7);
    PayoutStatusRecord s = Status(4);
    EXPECT_EQ(s.requested, 7u);
    EXPECT_EQ(s.remaining, 7u);
    EXPECT_EQ(s.paid, 0u);
    EXPECT_EQ(s.result, RESULT_EMPTY) << "the previous outcome until this payout ends";
    EXPECT_EQ(s.inProgress, 1);
    EXPECT_EQ(s.deviceIndex, 4u);
    EXPECT_EQ(payout::Device(4).stopRequest, 0) << "a stop on the idle device does not carry over";
    EXPECT_EQ(PayoutStatus(4, nullptr), 1) << "a null record still tells the payout runs";

    Payout(4, 9);
    EXPECT_EQ(Status(4).requested, 7u) << "a running payout goes on unchanged";
    EXPECT_EQ(launches, 1);
}

TEST_F(PayoutExportsTest, OfConcurrentPayoutsOnOneDeviceExactlyOneStarts) {
    CountLaunchesInstead();
    PayoutDeviceSet(0, &kConfig);
    std::vector<std::thread> callers;
    // The claim is never released here, so the seven callers that lose it must return without a
    // launch, however the threads interleave.
    for (int i = 0; i < 8; ++i) callers.emplace_back([] { Payout(0, 1); });
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(launches, 1);
}

// The callers are released together, round after round, so their claims
// really overlap.
TEST_F(PayoutExportsTest, OfPayoutsReleasedTogetherEachRoundExactlyOneStarts) {
    CountLaunchesInstead();
    PayoutDeviceSet(0, &kConfig);
    constexpr int kRounds = 200;
    constexpr int kCallers = 4;
    // Counts arrivals over all rounds and is never reset; the round starts at -1 so that the
    // callers hold until round 0 is stored.
    std::atomic<int> arrived{0};
    std::atomic<int> round{-1};
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r) {
                while (round.load() < r) std::this_thread::yield();
                Payout(0, 1);
                ++arrived;
            }
        });
    }
    for (int r = 0; r < kRounds; ++r) {
        // The claim must be freed before the round is published. In the other order the callers
        // could all meet the old claim, and the round would have no launch.
        payout::Device(0).status.inProgress.store(0);  // no worker ran: free the claim by hand
        round.store(r);
        while (arrived.load() < kCallers * (r + 1)) std::this_thread::yield();
        // All callers have returned from Payout by now, so the count is settled: after round 2
        // there are 12 arrivals and 3 launches.
        EXPECT_EQ(launches, r + 1) << "round " << r;
    }
    // The loop checks with EXPECT, which does not return early; leaving before these joins would
    // destroy joinable threads and terminate the program.
    for (auto& caller : callers) caller.join();
}

TEST_F(PayoutExportsTest, PayoutOnUnconfiguredOrInvalidDeviceStartsNothing) {
    CountLaunchesInstead();
    PayoutDeviceSet(0, &kConfig);
    Payout(1, 5);
    Payout(10, 5);
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(PayoutInProgress(1), 0);
}

TEST_F(PayoutExportsTest, AThreadThatCannotStartReleasesTheClaim) {
    CountLaunchesInstead(false);
    PayoutDeviceSet(5, &kConfig);
    Payout(5, 2);
    EXPECT_EQ(PayoutInProgress(5), 0);
    EXPECT_EQ(Status(5).result, RESULT_FAILED);
    Payout(5, 2);
    EXPECT_EQ(launches, 2) << "the device can be claimed again";
}

// No launcher is set, so a real worker thread runs. Even for zero coins it switches the motor on
// and off again.
TEST_F(PayoutExportsTest, WorkerThreadRunsAZeroCoinPayoutToTheEnd) {
    PayoutDeviceSet(2, &kConfig);
    ConsoleCapture console;
    Payout(2, 0);
    ASSERT_TRUE(WaitUntil([] { return PayoutInProgress(2) == 0; }));
    std::string text = console.Text();
    EXPECT_EQ(text, "SWIT = 9 Made = NO\nEMPTY TIMEOUT = 3600000\nON 5\nOFF 5\n");
    EXPECT_EQ(Status(2).result, RESULT_DONE);
    EXPECT_FALSE(MotorOn(5));
    std::vector<uint8_t> port0Writes;
    for (auto& r : Driver().RequestsOf(CTL_PORT)) {
        if (r.Port().select == PORT_SELECT_OUTPUT(0)) port0Writes.push_back(r.Port().data);
    }
    // Output 5 is bit 4 of port 0, hence 0x10 for on and 0x00 for off.
    EXPECT_EQ(port0Writes, (std::vector<uint8_t>{0x10, 0x00})) << "motor on, then off";
}

TEST_F(PayoutExportsTest, DetachEndsRunningWorkersWithTheirMotorsOff) {
    PayoutDeviceSet(2, &kConfig);
    PayoutConfig second = HopperConfig(12, 10);
    PayoutDeviceSet(7, &second);
    Payout(2, 5);
    Payout(7, 5);
    // Both motors must be on first, so that the detach meets workers in mid-payout and not ones
    // still starting.
    ASSERT_TRUE(WaitUntil([this] { return MotorOn(5) && MotorOn(12); }));
    // The checks below do not wait, so the workers must have ended and recorded their results by
    // the time this call returns. No coin was counted, so all 5 remain.
    payout::StopWorkersForDetach();
    for (uint16_t device : {2, 7}) {
        EXPECT_EQ(PayoutInProgress(device), 0);
        EXPECT_EQ(Status(device).result, RESULT_FAILED);
        EXPECT_EQ(Status(device).remaining, 5u);
    }
    EXPECT_FALSE(MotorOn(5));
    EXPECT_FALSE(MotorOn(12));
}

}  // namespace
}  // namespace vorn::test
