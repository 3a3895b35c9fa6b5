// Flash periods of the running lamp thread in real time, measured from the
// times at which the board received each output change.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "frame/library.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/output_modes.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct OutputChange {
    Clock::time_point time;
    uint32_t word;  // the board's output word after the change
};

// Nominal full on/off period of generators 0..4 at 5 ms per tick, in ms.
constexpr double kNominalPeriodMs[] = {38.5, 76.9, 153.8, 307.7, 519.2};

class FlashTimingTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Driver().SetHook([this](uint32_t code, uint32_t access, void* record) -> std::optional<int32_t> {
            auto* port = static_cast<PortRequest*>(record);
            if (code != CTL_PORT || access != ACCESS_SET) return std::nullopt;
            std::lock_guard lock(mutex_);
            for (int k = 0; k < 4; ++k) {
                if (port->select == PORT_SELECT_OUTPUT(k)) {
                    word_ = (word_ & ~(0xFFu << 8 * k)) | uint32_t{port->data} << 8 * k;
                }
            }
            changes_.push_back({Clock::now(), word_});
            return std::nullopt;
        });
    }
    // Mean time between the rising edges of output n, in ms.
    double MeanPeriodMs(int n) {
        std::lock_guard lock(mutex_);
        std::vector<Clock::time_point> rises;
        bool was = false;
        for (auto& c : changes_) {
            bool is = c.word >> (n - 1) & 1;
            if (is && !was) rises.push_back(c.time);
            was = is;
        }
        if (rises.size() < 3) return 0;
        std::chrono::duration<double, std::milli> span = rises.back() - rises[1];  // the first may be cut short
        return span.count() / double(rises.size() - 2);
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
    for (int g = 0; g < kGeneratorCount; ++g) {
        double period = MeanPeriodMs(g + 1);
        // Every sleep may last longer than asked, never shorter: generous above.
        EXPECT_GT(period, kNominalPeriodMs[g] * 0.95) << "generator " << g;
        EXPECT_LT(period, kNominalPeriodMs[g] * 1.5) << "generator " << g;
        std::printf("generator %d: %.1f ms (nominal %.1f)\n", g, period, kNominalPeriodMs[g]);
    }
}

}  // namespace
}  // namespace vorn::test
