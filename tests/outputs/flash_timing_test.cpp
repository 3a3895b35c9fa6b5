// Flash periods on the simulated board, measured from the board's own history
// of output changes.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "library/library.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/blink_generators.h"
#include "outputs/lamp_thread.h"
#include "outputs/output_modes.h"
#include "outputs/output_startup.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Nominal full on/off period of generator g, in ms: two phases of `reload`
// steps, 13 steps to 25 ticks of exactly 5 ms.
double NominalPeriodMs(int g) { return 2.0 * outputs::kGeneratorReloads[g] * 125.0 / 13.0; }

// Mean time between the rising edges of output n, in ms, leaving out the
// first edge (the flashing may have started within a period); 0 with fewer
// than three edges.
std::vector<uint64_t> RiseTimes(const std::vector<qmxsim_output_change>& changes, int n) {
    std::vector<uint64_t> rises;
    bool was = false;
    for (const qmxsim_output_change& c : changes) {
        bool is = c.new_word >> (n - 1) & 1;
        if (is && !was) rises.push_back(c.time_ns);
        was = is;
    }
    return rises;
}

size_t RiseCount(const std::vector<qmxsim_output_change>& changes, int n) { return RiseTimes(changes, n).size(); }

double MeanRisePeriodMs(const std::vector<qmxsim_output_change>& changes, int n) {
    std::vector<uint64_t> rises = RiseTimes(changes, n);
    if (rises.size() < 3) return 0;
    return double(rises.back() - rises[1]) / 1e6 / double(rises.size() - 2);
}

std::vector<qmxsim_output_change> BoardHistory() {
    std::vector<qmxsim_output_change> changes(QMXSIM_OUTPUT_HISTORY_CAPACITY);
    int n = qmxsim_output_history(0, changes.data(), static_cast<int>(changes.size()));
    changes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return changes;
}

using SimFlashTimingTest = SimLibraryTest;

TEST_F(SimFlashTimingTest, EachGeneratorFlashesAtItsNominalPeriodOnTheBoard) {
    for (int g = 0; g < kGeneratorCount; ++g) LampFlash(g + 1, g);
    {
        frame::StateLockGuard hold;  // as device start-up calls it
        outputs::StartOutputs();
    }
    // Enough periods of the slowest generator for a mean.
    auto enoughRises = [] { return RiseCount(BoardHistory(), kGeneratorCount) >= 5; };
    EXPECT_TRUE(WaitUntil(enoughRises)) << "generator 4 never flashed five times";
    outputs::StopLampThread();
    std::vector<qmxsim_output_change> history = BoardHistory();
    for (int g = 0; g < kGeneratorCount; ++g) {
        double period = MeanRisePeriodMs(history, g + 1);
        // Ticks on deadlines keep the table's periods; a late tick is caught
        // up, and only one more than four ticks late (a machine stalled for
        // 20 ms) loses time: some room above on a loaded machine.
        EXPECT_GT(period, NominalPeriodMs(g) * 0.98) << "generator " << g;
        EXPECT_LT(period, NominalPeriodMs(g) * 1.05) << "generator " << g;
        std::printf("generator %d: %.2f ms (nominal %.2f)\n", g, period, NominalPeriodMs(g));
    }
}

}  // namespace
}  // namespace vorn::test
