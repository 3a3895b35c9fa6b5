// Processes stopped, not killed (SIGSTOP, as a debugger or a hung machine
// stops them; on Windows the whole process suspended), while they own
// something of the machine's: their owner seats
// stay held, so only the owners' leases tell that they make no progress. This
// process stays and checks through the board: a motor goes off while the
// other process is stopped, the lamps are carried on by a stand-by, and once
// the stopped process runs again nothing is done twice.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/lamp_thread.h"
#include "tests/crash/crash_layout.h"
#include "tests/crash/crash_support.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/child_process.h"
#include "tests/support/payout_configs.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/stopped_child.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using namespace crash;

class FreezeTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        FitBoardHopper(0, kMotorOutput, kSensorSwitch);
        for (int g = 0; g < kLampOutputs; ++g) LampFlash(kFirstLampOutput + g, g);
    }

    std::unique_ptr<ChildProcess> StartOther(const std::vector<std::string>& roles) {
        return StartProbe((Dir() / "counters").string(), roles, ChildEnvironment());
    }

    static void PayHere(uint16_t coins) {
        const PayoutConfig config = HopperPayout(kMotorOutput, kSensorSwitch);
        PayoutDeviceSet(0, &config);
        Payout(0, coins);
    }
    static uint32_t CoinsOut() {
        qmxsim_hopper_state hopper{};
        qmxsim_hopper_get(0, &hopper);
        return hopper.coins_out;
    }
    static uint32_t LampLevels() {
        uint32_t levels = 0;
        qmxsim_outputs_read(&levels);
        return levels & kLampMask;
    }
    static bool LampsFlash() {
        uint32_t before = LampLevels();
        return WaitUntil([before] { return LampLevels() != before; }, 5s);
    }
    bool OwnLampThreadRuns() {
        frame::StateLockGuard hold;
        uint16_t seat = State().lampSeat.load();
        return frame::RecordedKind(seat) == frame::OwnerKind::kLampThread &&
               frame::RecordedDatum(seat) == outputs::LampThreadSeat() && State().lampThreadRunning.load() == 1;
    }
    static double MsSince(Clock::time_point from) {
        return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
    }
};

// Another process stops while it holds the state lock: this process's
// payout cannot take the lock to read its sensor, so its motor goes off
// without it; the holder is named; once the lock is back the run ends with
// every coin that left counted, and the lamps flash again.
TEST_F(FreezeTest, StoppedHolderOfTheStateLockStopsNoMotorAndLosesNoCoin) {
    ASSERT_EQ(DeviceInit(), 0);
    PayHere(1000);
    ASSERT_TRUE(WaitUntil([] { return CoinsOut() >= 2; })) << "the hopper runs";
    auto holder = StartOther({"lock"});
    ASSERT_TRUE(holder && holder->Started());
    const auto held = Clock::now();
    holder->Stop();
    ASSERT_TRUE(WaitUntil([] { return qmxsim_output_get(kMotorOutput) == 0; }, 10s)) << "the motor runs on";
    const double motorOffMs = MsSince(held);
    const std::string named = "process " + std::to_string(holder->Pid()) + " has held the state lock";
    EXPECT_TRUE(WaitUntil([&] { return TraceText().find(named) != std::string::npos; }, 10s)) << TraceText();
    const double namedMs = MsSince(held);
    EXPECT_EQ(PayoutInProgress(0), 1) << "the run waits for the lock to count its coins";

    holder->Continue();
    holder->AskToLeave();
    EXPECT_EQ(holder->Wait(), 0);
    ASSERT_TRUE(WaitUntil([] { return PayoutInProgress(0) == 0; })) << "the run never ended";
    PayoutStatusRecord status{};
    PayoutStatus(0, &status);
    EXPECT_EQ(status.result, RESULT_FAILED);
    EXPECT_EQ(status.paid, CoinsOut()) << "every coin that left is counted";
    EXPECT_EQ(qmxsim_output_get(kMotorOutput), 0);
    EXPECT_TRUE(LampsFlash());
    std::printf("[ figures  ] stopped lock holder: motor off %.1f ms after the stop, holder named after %.0f ms\n",
                motorOffMs, namedMs);
}

// The process that runs the lamps stops: a stand-by here takes them over and
// they flash on; once the stopped process runs again its lamp thread steps
// down, and one lamp thread runs the lamps.
TEST_F(FreezeTest, StoppedLampThreadIsTakenOverAndStepsDownWhenItRunsAgain) {
    auto other = StartOther({"device"});
    ASSERT_TRUE(other && other->Started());
    ASSERT_EQ(DeviceInit(), 0);
    ASSERT_FALSE(OwnLampThreadRuns()) << "the other process runs the lamps";
    ASSERT_TRUE(LampsFlash());
    const auto stopped = Clock::now();
    ASSERT_TRUE(StopOutsideTheStateLock(*other));
    ASSERT_TRUE(WaitUntil([this] { return OwnLampThreadRuns(); }, 10s)) << "no stand-by took over";
    const double takenMs = MsSince(stopped);
    EXPECT_TRUE(LampsFlash()) << "while the other process is stopped";

    other->Continue();
    // Its lamp thread lets go of the seat it ran the lamps from.
    EXPECT_TRUE(WaitUntil(
        [] {
            if (!platform::Got(frame::TryTakeSeat(frame::kLampSeat))) return false;
            frame::LeaveSeat(frame::kLampSeat);
            return true;
        },
        10s));
    EXPECT_TRUE(OwnLampThreadRuns());
    EXPECT_TRUE(LampsFlash());
    other->AskToLeave();
    EXPECT_EQ(other->Wait(), 0);
    std::printf("[ figures  ] stopped lamp thread: taken over %.1f ms after the stop\n", takenMs);
}

// The process that receives the driver's events stops: a process that runs
// on takes them over, so no switch change goes unseen while it is stopped;
// once it runs again it joins from a fresh seat and the events stay here.
TEST_F(FreezeTest, StoppedReceiverOfTheEventsHandsThemOn) {
    auto other = StartOther({"device"});
    ASSERT_TRUE(other && other->Started());
    ASSERT_EQ(DeviceInit(), 0);
    DebounceSet(0);
    const auto stopped = Clock::now();
    ASSERT_TRUE(StopOutsideTheStateLock(*other));
    qmxsim_switch_set(kEventSwitch, 1);
    EXPECT_TRUE(WaitUntil([] { return ReadSwitch(kEventSwitch) == 1; }, 10s)) << "the change was never seen";
    const double seenMs = MsSince(stopped);
    qmxsim_device_state device{};
    qmxsim_device_state_get(&device);
    EXPECT_EQ(device.receiver_pid, CurrentProcessId());

    other->Continue();
    const uint32_t closes = static_cast<uint32_t>(SwitchCloses(kEventSwitch - 1));
    for (int change = 0; change < 4; ++change) {
        qmxsim_switch_set(kEventSwitch, change % 2);
        const int32_t level = change % 2;
        EXPECT_TRUE(WaitUntil([level] { return ReadSwitch(kEventSwitch) == level; }, 10s)) << "change " << change;
    }
    EXPECT_EQ(static_cast<uint32_t>(SwitchCloses(kEventSwitch - 1)), closes + 2) << "each change seen once";
    qmxsim_device_state_get(&device);
    EXPECT_EQ(device.receiver_pid, CurrentProcessId());
    other->AskToLeave();
    EXPECT_EQ(other->Wait(), 0);
    std::printf("[ figures  ] stopped receiver: a change made at the stop seen %.1f ms after it\n", seenMs);
}

}  // namespace
}  // namespace vorn::test
