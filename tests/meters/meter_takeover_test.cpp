// The meter thread of one process taken over by another on one simulated
// board: a process stopped mid pulse (POSIX), and a process leaving mid pulse
// (on Windows the system ends its threads before the library's detach). The
// meter steps exactly once per unit in every case, and this process's
// additions are never held up.
//
// VORN_TAKEOVER_ROUNDS sets the rounds per case (3 by default; the `crash`
// label runs 100).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#endif

#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

int Rounds() {
    const char* value = std::getenv("VORN_TAKEOVER_ROUNDS");
    return value ? std::max(1, std::atoi(value)) : 3;
}

class MeterTakeoverTest : public SimLibraryTest {
protected:
    struct Probe {
        std::unique_ptr<ChildProcess> process;
        int pulses = 0;  // its meter thread's "X" lines read so far
    };

    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(qmxsim_meter_wire(kMeter, kOutput, 60), QMXSIM_OK);
        const MeterEntry entry{kOutput, 1};
        MeterSet(kMeter, &entry);
        // This process's lamp thread is the machine's watchdog. The first
        // start-up puts every output off: done before any probe pulses.
        DeviceInit();
    }

    // A host process whose MeterAdd started the machine's meter thread.
    Probe StartProbe(uint32_t units) {
        std::vector<std::string> env = ChildEnvironment();
#if !defined(_WIN32)
        env.push_back("LD_LIBRARY_PATH=" VORN_SIM_LIBRARY_DIR);
#endif
        Probe probe{std::make_unique<ChildProcess>(
            std::vector<std::string>{VORN_HOST_PROBE, "meter", "add", std::to_string(kMeter), std::to_string(units)},
            env)};
        while (auto line = probe.process->ReadLine()) {
            if (*line == "added") return probe;
            probe.pulses += line->ends_with("]X");
        }
        ADD_FAILURE() << "the probe did not add";
        return probe;
    }

    // Its pulses in all, once it has ended (its standard output is a pipe,
    // written when it leaves).
    static int PulsesAtEnd(Probe& probe) {
        while (auto line = probe.process->ReadLine()) probe.pulses += line->ends_with("]X");
        return probe.pulses;
    }

    static uint64_t BoardNowNs() {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
    }

    static bool CoilOn() { return qmxsim_output_get(kOutput) == 1; }

    // The machine's meter threads on record.
    static int MeterRecords() {
        frame::StateLockGuard hold;
        int records = 0;
        for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
            records += frame::RecordedKind(seat) == frame::OwnerKind::kMeterThread;
        }
        return records;
    }

    bool MetersIdle() { return State().meterThreadRunning.load() == 0 && !CoilOn(); }

    // MeterAdd on a thread of its own; false when it had not returned within
    // 20 s. A deadlocked machine cannot be detached from: the test program
    // then ends here, failed.
    static void AddWithoutDeadlock(uint32_t units) {
        auto returned = std::make_shared<std::atomic<bool>>(false);
        std::thread([units, returned] {
            MeterAdd(kMeter, units);
            returned->store(true);
        }).detach();
        if (WaitUntil([&] { return returned->load(); }, 20s)) return;
        ADD_FAILURE() << "MeterAdd never returned: the machine is deadlocked";
        std::fflush(stdout);
        std::_Exit(1);
    }

    void ExpectEveryUnitStepped(uint32_t units) {
        EXPECT_TRUE(WaitUntil([&] { return MetersIdle() && BoardMeterCount(kMeter) >= units; }))
            << "the meter went idle at " << BoardMeterCount(kMeter) << " of " << units;
        EXPECT_EQ(BoardMeterCount(kMeter), units) << "every unit stepped the meter once";
        EXPECT_EQ(BoardShortPulses(kMeter), 0u) << "no pulse was cut short";
        EXPECT_EQ(State().meterPending[kMeter].load(), 0u);
    }

    static constexpr int kMeter = 2;
    static constexpr uint16_t kOutput = 7;
};

#if !defined(_WIN32)
// Stopped mid pulse, the process keeps its meter thread's seat but renews no
// lease: this process's watchdog switches the coil off after the pulse's on
// time and pulses the rest, and this process's units, while it stays stopped.
// Continued, the stopped thread steps down without a switch.
TEST_F(MeterTakeoverTest, ProcessStoppedMidPulseLosesTheMeterThreadAndPulsesNothingMore) {
    constexpr uint32_t kProbeUnits = 6, kOwnUnits = 3;
    std::mt19937 random(static_cast<unsigned>(std::time(nullptr)));
    std::uniform_int_distribution<int> intoPulseMs(0, 70);
    std::vector<double> offAfterStop, onInAll;
    uint32_t units = 0;
    for (int round = 0; round < Rounds() && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_EQ(qmxsim_output_history_clear(), QMXSIM_OK);
        Probe probe = StartProbe(kProbeUnits);
        ASSERT_TRUE(probe.process->Started());
        units += kProbeUnits;
        ASSERT_TRUE(WaitUntil([] { return CoilOn(); })) << "the probe's meter thread does not pulse";
        std::this_thread::sleep_for(std::chrono::milliseconds(intoPulseMs(random)));
        probe.process->Kill(SIGSTOP);
        const uint64_t stoppedNs = BoardNowNs();
        ASSERT_TRUE(WaitUntil([] { return !CoilOn(); }, 10s)) << "the coil stayed on while the process was stopped";
        // The board's clock is the monotonic clock: its pulses begun before
        // the stop are the stopped thread's, the last of them the one it froze in.
        std::vector<BoardPulse> pulses = BoardPulsesOf(kOutput);
        const auto before = std::partition_point(pulses.begin(), pulses.end(), [&](const BoardPulse& p) {
            return p.onNs < stoppedNs;
        });
        ASSERT_NE(before, pulses.begin());
        const int pulsedBeforeStop = static_cast<int>(before - pulses.begin());
        const BoardPulse& frozen = *(before - 1);
        ASSERT_NE(frozen.offNs, 0u);
        // 0 when the stop came late, in the off time.
        offAfterStop.push_back(static_cast<double>(std::max(frozen.offNs, stoppedNs) - stoppedNs) / 1e6);
        onInAll.push_back(static_cast<double>(frozen.offNs - frozen.onNs) / 1e6);
        EXPECT_LT(onInAll.back(), 1000.0) << "the frozen pulse's coil stayed on far beyond its on time";

        MeterAdd(kMeter, kOwnUnits);
        units += kOwnUnits;
        ExpectEveryUnitStepped(units);
        EXPECT_EQ(MeterRecords(), 0) << "the taker's thread ended; the stopped one is on no record";

        probe.process->Kill(SIGCONT);
        MeterAdd(kMeter, kOwnUnits);  // pulsed by one thread, with the stopped one running again
        units += kOwnUnits;
        ExpectEveryUnitStepped(units);
        probe.process->AskToLeave();
        EXPECT_EQ(PulsesAtEnd(probe), pulsedBeforeStop) << "the continued thread pulsed on";
        EXPECT_EQ(probe.process->Wait(), 0);
        EXPECT_EQ(BoardMeterCount(kMeter), units);
        EXPECT_FALSE(CoilOn());
    }
    auto text = [](std::vector<double> ms) {
        std::sort(ms.begin(), ms.end());
        char line[64];
        std::snprintf(line, sizeof line, "median %.1f ms, max %.1f ms", ms[ms.size() / 2], ms.back());
        return std::string(line);
    };
    if (!offAfterStop.empty()) {
        std::printf("[ figures  ] %zu stops: coil off after the stop %s; frozen pulse on for %s\n", offAfterStop.size(),
                    text(offAfterStop).c_str(), text(onInAll).c_str());
    }
}
#endif

// A process leaves while its meter thread's pulse is on (on Windows its
// threads end first: the watchdog here may take the lost thread over while
// the leaving process's detach still runs). This process's next addition
// returns and every unit steps the meter once.
TEST_F(MeterTakeoverTest, ProcessLeavingMidPulseNeverHoldsUpTheNextAddition) {
    constexpr uint32_t kProbeUnits = 5, kOwnUnits = 2;
    uint32_t units = 0;
    for (int round = 0; round < Rounds() && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        Probe probe = StartProbe(kProbeUnits);
        ASSERT_TRUE(probe.process->Started());
        units += kProbeUnits;
        ASSERT_TRUE(WaitUntil([] { return CoilOn(); })) << "the probe's meter thread does not pulse";
        probe.process->AskToLeave();
        EXPECT_EQ(probe.process->Wait(), 0);
        AddWithoutDeadlock(kOwnUnits);
        units += kOwnUnits;
        ExpectEveryUnitStepped(units);
        EXPECT_EQ(MeterRecords(), 0);
    }
}

}  // namespace
}  // namespace vorn::test
