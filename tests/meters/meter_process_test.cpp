// Meters shared by real processes: every unit is pulsed exactly once, whichever
// process adds it and whichever runs the meter thread.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "libvorn.h"
#include "meters/meter_thread.h"
#include "outputs/port_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class MeterProcessTest : public LibraryTest {
protected:
    std::unique_ptr<ChildProcess> Probe(const std::string& command, int meter, uint32_t value) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{VORN_METER_PROBE, Prefix(), command, std::to_string(meter), std::to_string(value)});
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

    void Configure(int meter, uint16_t output, uint16_t unitsPerPulse) {
        const MeterEntry entry{output, unitsPerPulse};
        MeterSet(meter, &entry);
    }

    bool AwaitPendingAtMost(int meter, uint32_t most) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        while (State().meterPending[meter].load() > most) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(MeterProcessTest, TwoProcessesAddingAtOnceHaveEveryStepPulsedOnce) {
    Configure(0, 5, 2);
    auto first = Probe("inc-and-wait", 0, 7);
    auto second = Probe("inc-and-wait", 0, 7);
    const int pulses = PulsesUntilDone(*first) + PulsesUntilDone(*second);
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(second->Wait(), 0);
    EXPECT_EQ(pulses, 7);
    EXPECT_EQ(State().meterPending[0].load(), 0u);
    EXPECT_EQ(State().meterThreadRunning.load(), 0);
}

TEST_F(MeterProcessTest, ProcessExitingMidRunLeavesTheRestToTheNextAddition) {
    Configure(0, 5, 1);
    auto runner = Probe("add-and-stay", 0, 20);
    ASSERT_EQ(runner->ReadLine(), "added");
    ASSERT_TRUE(AwaitPendingAtMost(0, 17)) << "the probe's meter thread does not pulse";
    runner->Kill(SIGTERM);
    const int pulsedThere = PulsesUntilDone(*runner);
    EXPECT_EQ(runner->Wait(), 0);
    EXPECT_EQ(State().meterThreadRunning.load(), 0) << "the exiting process's thread let go";
    EXPECT_EQ(State().meterPulseActive[0].load(), 0);
    EXPECT_EQ(outputs::LogicalOutputWord(), 0u) << "no coil left on";
    const uint32_t left = State().meterPending[0].load();
    EXPECT_EQ(pulsedThere + left, 20u) << "every unit either pulsed or still pending";
    EXPECT_GT(left, 0u);

    meters::SetCycleSleepForTesting([](uint32_t) {});
    MeterAdd(9, 0);
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (State().meterThreadRunning.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(State().meterPending[0].load(), 0u) << "the rest was delivered here";
    int pulsedHere = 0;
    for (auto& r : Driver().RequestsOf(CTL_PORT)) {
        pulsedHere += r.Port().select == PORT_SELECT_OUTPUT(0) && r.Port().data == 0x10;  // output 5 on
    }
    EXPECT_EQ(pulsedHere, static_cast<int>(left));
}

}  // namespace
}  // namespace vorn::test
