// Flash periods of the running lamp thread in real time, measured from the
// times at which the driver received each output change.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "frame/library.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/output_modes.h"
#include "tests/outputs/flash_periods.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

uint64_t NowNs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

class FlashTimingTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Driver().SetHook([this](uint32_t code, uint32_t access, void* record) -> std::optional<int32_t> {
            if (code != CTL_PORT || access != ACCESS_SET) return std::nullopt;
            auto* port = static_cast<PortRequest*>(record);
            std::lock_guard lock(mutex_);
            for (int k = 0; k < 4; ++k) {
                if (port->select == PORT_SELECT_OUTPUT(k)) {
                    word_ = (word_ & ~(0xFFu << 8 * k)) | uint32_t{port->data} << 8 * k;
                }
            }
            changes_.push_back({NowNs(), word_});
            return std::nullopt;
        });
    }

    std::mutex mutex_;
    uint32_t word_ = 0;
    std::vector<OutputChange> changes_;
};

TEST_F(FlashTimingTest, EachGeneratorFlashesAtItsNominalPeriod) {
    for (int g = 0; g < kGeneratorCount; ++g) LampFlash(g + 1, g);
    {
        frame::StateLockGuard hold;  // as device start-up calls it
        outputs::StartOutputs();
    }
    std::this_thread::sleep_for(2500ms);
    outputs::StopLampThreadForDetach();
    std::lock_guard lock(mutex_);
    for (int g = 0; g < kGeneratorCount; ++g) {
        double period = MeanRisePeriodMs(changes_, g + 1);
        // A sleep may last longer than asked, never shorter: generous above.
        EXPECT_GT(period, kNominalPeriodMs[g] * 0.95) << "generator " << g;
        EXPECT_LT(period, kNominalPeriodMs[g] * 1.5) << "generator " << g;
        std::printf("generator %d: %.1f ms (nominal %.1f)\n", g, period, kNominalPeriodMs[g]);
    }
}

}  // namespace
}  // namespace vorn::test
