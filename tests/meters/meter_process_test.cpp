// Meters shared by real processes on one simulated board: every step reaches
// the board exactly once, whichever process adds the units and whichever runs
// the meter thread.
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "libvorn.h"
#include "tests/meters/board_pulses.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class MeterProcessTest : public SimLibraryTest {
protected:
    struct Probe {
        std::unique_ptr<ChildProcess> process;
        int pulses = 0;  // its meter thread's "X" lines read so far
    };

    // A host process that has made its additions; it finds the simulated
    // board's driver library by name, as a host on the bench does.
    Probe StartProbe(const std::string& command, int meter, uint32_t value) {
        std::vector<std::string> env = ChildEnvironment();
        env.push_back("LD_LIBRARY_PATH=" VORN_SIM_LIBRARY_DIR);
        Probe probe{std::make_unique<ChildProcess>(
            std::vector<std::string>{VORN_HOST_PROBE, "meter", command, std::to_string(meter), std::to_string(value)},
            env)};
        while (auto line = probe.process->ReadLine()) {
            if (*line == "added") return probe;
            probe.pulses += line->ends_with("]X");
        }
        ADD_FAILURE() << "the probe did not add";
        return probe;
    }

    // Ends the probe as a host process ends; all the pulses its meter thread made.
    static int ExitAndCountPulses(Probe& probe) {
        probe.process->AskToLeave();
        while (auto line = probe.process->ReadLine()) probe.pulses += line->ends_with("]X");
        EXPECT_EQ(probe.process->Wait(), 0);
        return probe.pulses;
    }

    // Meter m on output n, in the library and on the board, where a pulse
    // must last 60 ms to count.
    void Wire(int meter, int output, uint16_t unitsPerPulse) {
        ASSERT_EQ(qmxsim_meter_wire(meter, output, 60), QMXSIM_OK);
        const MeterEntry entry{static_cast<uint16_t>(output), unitsPerPulse};
        MeterSet(meter, &entry);
    }
};

TEST_F(MeterProcessTest, TwoProcessesAddingAtOnceHaveEveryStepCountedOnce) {
    Wire(0, 5, 2);
    auto first = std::async(std::launch::async, [&] { return StartProbe("inc", 0, 7); });
    auto second = std::async(std::launch::async, [&] { return StartProbe("inc", 0, 7); });
    Probe firstProbe = first.get();
    Probe secondProbe = second.get();
    EXPECT_TRUE(WaitUntil([this] { return State().meterThreadRunning.load() == 0; }));
    EXPECT_EQ(ExitAndCountPulses(firstProbe) + ExitAndCountPulses(secondProbe), 7);
    EXPECT_EQ(BoardMeterCount(0), 7u);
    EXPECT_EQ(BoardShortPulses(0), 0u);
    EXPECT_EQ(State().meterPending[0].load(), 0u);
}

TEST_F(MeterProcessTest, ProcessExitingMidRunLeavesTheRestToTheNextAddition) {
    Wire(0, 5, 1);
    Probe runner = StartProbe("add", 0, 20);
    ASSERT_TRUE(WaitUntil([] { return BoardMeterCount(0) >= 3; })) << "the probe's meter thread does not pulse";
    const int pulsedThere = ExitAndCountPulses(runner);
    EXPECT_EQ(State().meterThreadRunning.load(), 0) << "the exiting process's thread let go";
    EXPECT_EQ(qmxsim_output_get(5), 0) << "no coil left on";
    EXPECT_EQ(BoardMeterCount(0), static_cast<uint32_t>(pulsedThere));
    EXPECT_EQ(BoardShortPulses(0), 0u) << "the pulse in flight was finished";
    const uint32_t left = State().meterPending[0].load();
    EXPECT_EQ(pulsedThere + left, 20u);
    ASSERT_GT(left, 0u);

    MeterAdd(9, 0);
    ASSERT_TRUE(WaitUntil([this] { return State().meterThreadRunning.load() == 0; }));
    EXPECT_EQ(BoardMeterCount(0), 20u) << "the rest was delivered from here";
    EXPECT_EQ(BoardShortPulses(0), 0u);
}

}  // namespace
}  // namespace vorn::test
