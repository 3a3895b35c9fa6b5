// Flash periods on the simulated board, measured from the board's own history
// of output changes.
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/output_modes.h"
#include "tests/outputs/flash_periods.h"
#include "tests/support/sim_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class SimFlashTimingTest : public SimLibraryTest {
protected:
    std::vector<OutputChange> BoardHistory() {
        std::vector<qmxsim_output_change> raw(QMXSIM_OUTPUT_HISTORY_CAPACITY);
        int n = qmxsim_output_history(0, raw.data(), static_cast<int>(raw.size()));
        EXPECT_GE(n, 0);
        std::vector<OutputChange> changes;
        for (int i = 0; i < n; ++i) changes.push_back({raw[i].time_ns, raw[i].new_word});
        return changes;
    }
};

TEST_F(SimFlashTimingTest, EachGeneratorFlashesAtItsNominalPeriodOnTheBoard) {
    for (int g = 0; g < kGeneratorCount; ++g) LampFlash(g + 1, g);
    {
        frame::StateLockGuard hold;  // as device start-up calls it
        outputs::StartOutputs();
    }
    std::this_thread::sleep_for(2500ms);
    outputs::StopLampThreadForDetach();
    std::vector<OutputChange> history = BoardHistory();
    for (int g = 0; g < kGeneratorCount; ++g) {
        double period = MeanRisePeriodMs(history, g + 1);
        // A sleep may last longer than asked, never shorter: generous above.
        EXPECT_GT(period, kNominalPeriodMs[g] * 0.95) << "generator " << g;
        EXPECT_LT(period, kNominalPeriodMs[g] * 1.5) << "generator " << g;
        std::printf("generator %d: %.1f ms (nominal %.1f)\n", g, period, kNominalPeriodMs[g]);
    }
}

}  // namespace
}  // namespace vorn::test
