// A host process leaving main while the library's meter thread pulses and a
// payout runs: Windows ends those threads before the DLL's detach, which must
// switch the coil and the motor off itself and clear what the threads would
// have cleared. This process stays attached to the same block to see it (a
// payout's own status is the host's, and goes with it).
#include <string>

#include "outputs/output_modes.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

// Output numbers as OutputOn takes them: output n is bit n - 1.
constexpr int kMeterOutput = 6;
constexpr int kMotorOutput = 7;
constexpr uint32_t Bit(int output) { return 1u << (output - 1); }

class HostExitTest : public LibraryTest {};

TEST_F(HostExitTest, ExitWithAMeterPulsingAndAHopperRunningLeavesNothingOn) {
    ChildProcess host({VORN_EXIT_HOST, VORN_EXIT_PROBE_DLL, "meter-and-payout"}, {"VORN_TEST_NAME_PREFIX=" + Prefix()});
    ASSERT_TRUE(host.Started());
    bool wasPaying = false;
    for (;;) {
        auto line = host.ReadLine();
        ASSERT_TRUE(line) << "the host ended before leaving main";
        if (*line == "paying out 1") wasPaying = true;
        if (*line == "leaving") break;
    }
    EXPECT_EQ(host.Wait(), 0) << "the detach returned";
    ASSERT_TRUE(wasPaying);

    SharedIoState& state = State();
    uint32_t pending = state.meterPending[0].load();
    EXPECT_GT(pending, 0u) << "the meter thread was still due pulses at the exit";
    EXPECT_LT(pending, 100u) << "it had pulsed";
    EXPECT_EQ(state.meterThreadRunning.load(), 0);
    EXPECT_EQ(state.meterPulseActive[0].load(), 0);
    EXPECT_EQ(state.outputWord.load() & (Bit(kMeterOutput) | Bit(kMotorOutput)), 0u);
    EXPECT_EQ(state.outputMode[kMotorOutput - 1].load(), outputs::kModeOff);
}

}  // namespace
}  // namespace vorn::test
