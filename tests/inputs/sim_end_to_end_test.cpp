// Switches on the simulated board, through its driver's events, into the
// switch queries of every process on the machine.
#include <atomic>
#include <thread>
#include <vector>

#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

constexpr uint64_t kMs = 1000000;

class SimInputsTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(qmxsim_clock_set_manual(1), QMXSIM_OK);
    }

    // Another process on this test's board and shared block.
    std::unique_ptr<ChildProcess> Probe(std::vector<std::string> args) {
        args.insert(args.begin(), {VORN_CORE_PROBE, "inputs", Prefix(), "--sim"});
        std::vector<std::string> env = ChildEnvironment();
        env.push_back(std::string("LD_LIBRARY_PATH=") + VORN_SIM_LIBRARY_DIR);
        return std::make_unique<ChildProcess>(args, env);
    }

    // Skips the probe's console lines up to `line`.
    static bool ReadUntil(ChildProcess& probe, const std::string& line) {
        while (auto next = probe.ReadLine()) {
            if (*next == line) return true;
        }
        return false;
    }

    static int32_t QuietDeviceInit() {
        ConsoleCapture console;
        return DeviceInit();
    }

    // Lets the board's debounce run out and waits until the driver's callback
    // has returned for every event.
    static void SettleBoard() {
        ASSERT_EQ(qmxsim_clock_advance(10 * kMs), QMXSIM_OK);
        ASSERT_EQ(qmxsim_events_flush(10000), QMXSIM_OK);
    }
};

TEST_F(SimInputsTest, SwitchOnTheBoardIsSeenByAProcessThatDidNotRegister) {
    auto receiver = Probe({"device-init-and-stay"});
    ASSERT_TRUE(ReadUntil(*receiver, "ready"));
    EXPECT_EQ(QuietDeviceInit(), 0);
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), QMXSIM_OK);
    ASSERT_NE(device.receiver_pid, CurrentProcessId()) << "the other process keeps the registration";

    ASSERT_EQ(qmxsim_switch_set(7, 1), QMXSIM_OK);
    SettleBoard();
    EXPECT_EQ(ReadSwitch(7), 1);
    ASSERT_EQ(qmxsim_switch_set(7, 0), QMXSIM_OK);
    SettleBoard();
    EXPECT_EQ(ReadSwitch(7), 0);
    EXPECT_EQ(SwitchOpens(6), 2u);
    EXPECT_EQ(SwitchCloses(6), 2u);

    ASSERT_EQ(qmxsim_switch_pulse(12, 20), QMXSIM_OK);
    ASSERT_EQ(qmxsim_clock_advance(40 * kMs), QMXSIM_OK);
    SettleBoard();
    EXPECT_EQ(ReadSwitch(12), 0);
    EXPECT_EQ(ReadSwitch(12 | 0x4000), 1) << "the pulse between two queries is latched";
    ASSERT_EQ(qmxsim_device_state_get(&device), QMXSIM_OK);
    EXPECT_EQ(device.events_dropped, 0u);

    receiver->AskToLeave();
    EXPECT_EQ(receiver->Wait(), 0);
}

TEST_F(SimInputsTest, EventsWhileThisProcessHoldsTheLockArriveAsItLetsGo) {
    EXPECT_EQ(QuietDeviceInit(), 0);
    frame::AcquireStateLock();
    ASSERT_EQ(qmxsim_switch_set(32, 1), QMXSIM_OK);
    SettleBoard();  // the driver's thread has delivered: it did not wait for us
    EXPECT_EQ(dio_readbyte(0), 0xFF);
    frame::ReleaseStateLock();
    EXPECT_EQ(dio_readbyte(0), 0x7F);
    EXPECT_EQ(ReadSwitch(32), 1);
}

// Changes on the board while host threads of this process and of another
// take and let go of the state lock without pause: every change reaches the
// image, none is left waiting after its callback has returned, and none is
// dropped on the way.
TEST_F(SimInputsTest, StormOfBoardChangesBesideBusyLockHoldersLosesNothing) {
    constexpr int kFirstSwitch = 9, kSwitches = 4, kRounds = 4000, kRoundsPerFlush = 50;
    EXPECT_EQ(QuietDeviceInit(), 0);
    auto hammer = Probe({"hammer-and-stay"});
    ASSERT_TRUE(ReadUntil(*hammer, "hammering"));
    std::atomic<bool> over{false};
    std::vector<std::thread> hosts;
    for (int h = 0; h < 2; ++h) {
        hosts.emplace_back([&over, h] {
            while (!over.load(std::memory_order_relaxed)) {
                ReadSwitch(h + 1);
                dio_writebyte(h, 0x5A);
            }
        });
    }
    uint32_t closes[kSwitches], opens[kSwitches];
    for (int s = 0; s < kSwitches; ++s) {
        closes[s] = SwitchCloses(kFirstSwitch - 1 + s);
        opens[s] = SwitchOpens(kFirstSwitch - 1 + s);
    }
    auto changesApplied = [&](int rounds) {
        for (int s = 0; s < kSwitches; ++s) {
            uint32_t changes = (SwitchCloses(kFirstSwitch - 1 + s) - closes[s]) +
                               (SwitchOpens(kFirstSwitch - 1 + s) - opens[s]);
            if (changes != static_cast<uint32_t>(rounds)) return false;
        }
        return true;
    };
    for (int round = 1; round <= kRounds; ++round) {
        for (int s = 0; s < kSwitches; ++s) ASSERT_EQ(qmxsim_switch_set(kFirstSwitch + s, round % 2), QMXSIM_OK);
        ASSERT_EQ(qmxsim_clock_advance(10 * kMs), QMXSIM_OK);
        if (round % kRoundsPerFlush != 0) continue;
        ASSERT_EQ(qmxsim_events_flush(10000), QMXSIM_OK);
        // The lock-free counters, no lock taken: a change queued for a holder
        // is applied as that holder lets go.
        ASSERT_TRUE(WaitUntil([&] { return changesApplied(round); })) << "after round " << round;
    }
    over = true;
    for (auto& h : hosts) h.join();
    hammer->AskToLeave();
    EXPECT_EQ(hammer->Wait(), 0);
    for (int s = 0; s < kSwitches; ++s) {
        EXPECT_EQ(SwitchCloses(kFirstSwitch - 1 + s) - closes[s], kRounds / 2u) << "switch " << kFirstSwitch + s;
        EXPECT_EQ(SwitchOpens(kFirstSwitch - 1 + s) - opens[s], kRounds / 2u) << "switch " << kFirstSwitch + s;
        EXPECT_EQ(ReadSwitch(kFirstSwitch + s), 0);
    }
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), QMXSIM_OK);
    EXPECT_EQ(device.events_dropped, 0u);
}

}  // namespace
}  // namespace vorn::test
