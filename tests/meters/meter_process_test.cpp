// Meters shared by real processes on one simulated board: every step reaches
// the board exactly once, whichever process adds the units and whichever runs
// the meter thread.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "libvorn.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class MeterProcessTest : public SimLibraryTest {
protected:
    std::unique_ptr<ChildProcess> Probe(const std::string& command, int meter, uint32_t value) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{VORN_METER_PROBE, Prefix(), command, std::to_string(meter), std::to_string(value)},
            ChildEnvironment());
    }

    // Pulses the probe's meter thread made (its "X" lines), up to its "done".
    static int PulsesUntilDone(ChildProcess& probe) {
        int pulses = 0;
        while (auto line = probe.ReadLine()) {
            if (*line == "done") break;
            if (line->ends_with("]X")) ++pulses;
        }
        return pulses;
    }

    // Meter m on output n, in the library and on the board, where a pulse
    // must last 60 ms to count.
    void Wire(int meter, int output, uint16_t unitsPerPulse) {
        ASSERT_EQ(qmxsim_meter_wire(meter, output, 60), QMXSIM_OK);
        const MeterEntry entry{static_cast<uint16_t>(output), unitsPerPulse};
        MeterSet(meter, &entry);
    }

    template <typename Condition>
    static bool Await(Condition done) {
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(MeterProcessTest, TwoProcessesAddingAtOnceHaveEveryStepCountedOnce) {
    Wire(0, 5, 2);
    auto first = Probe("inc-and-wait", 0, 7);
    auto second = Probe("inc-and-wait", 0, 7);
    const int pulses = PulsesUntilDone(*first) + PulsesUntilDone(*second);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(pulses, 7);
    EXPECT_EQ(BoardMeterCount(0), 7u);
    EXPECT_EQ(BoardShortPulses(0), 0u);
    EXPECT_EQ(State().meterPending[0].load(), 0u);
}

TEST_F(MeterProcessTest, ProcessExitingMidRunLeavesTheRestToTheNextAddition) {
    Wire(0, 5, 1);
    auto runner = Probe("add-and-stay", 0, 20);
    ASSERT_EQ(runner->ReadLine(), "added");
    ASSERT_TRUE(Await([] { return BoardMeterCount(0) >= 3; })) << "the probe's meter thread does not pulse";
    runner->Kill(SIGTERM);
    const int pulsedThere = PulsesUntilDone(*runner);
    EXPECT_EQ(runner->Wait(), 0);
    EXPECT_EQ(State().meterThreadRunning.load(), 0) << "the exiting process's thread let go";
    EXPECT_EQ(qmxsim_output_get(5), 0) << "no coil left on";
    EXPECT_EQ(BoardMeterCount(0), static_cast<uint32_t>(pulsedThere));
    EXPECT_EQ(BoardShortPulses(0), 0u) << "the pulse in flight was finished";
    const uint32_t left = State().meterPending[0].load();
    EXPECT_EQ(pulsedThere + left, 20u);
    ASSERT_GT(left, 0u);

    MeterAdd(9, 0);
    ASSERT_TRUE(Await([this] { return State().meterThreadRunning.load() == 0; }));
    EXPECT_EQ(BoardMeterCount(0), 20u) << "the rest was delivered from here";
    EXPECT_EQ(BoardShortPulses(0), 0u);
}

}  // namespace
}  // namespace vorn::test
