// The input history: every change of the contacts and of the debounced levels,
// with the board time it happened, on the manually stepped board clock.
#include "board_fixture.h"

namespace qmxsim_test {
namespace {

constexpr uint32_t kAllOpen = 0xFFFFFFFFu;

class InputHistoryTest : public BoardTest {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        ASSERT_EQ(qmxsim_clock_set_manual(1), 0);
        start_ = qmxsim_now_ns();
    }
    static std::vector<qmxsim_input_change> History(uint64_t after_seq = 0) {
        std::vector<qmxsim_input_change> changes(QMXSIM_INPUT_HISTORY_CAPACITY);
        int n = qmxsim_input_history(after_seq, changes.data(), static_cast<int>(changes.size()));
        EXPECT_GE(n, 0);
        changes.resize(n < 0 ? 0 : n);
        return changes;
    }
    // One change as {ms after the start, reported word, raw word}.
    struct Step {
        uint64_t ms;
        uint32_t reported;
        uint32_t raw;
        bool operator==(const Step&) const = default;
    };
    std::vector<Step> Steps() const {
        std::vector<Step> steps;
        uint32_t reported = kAllOpen, raw = kAllOpen;
        for (const qmxsim_input_change& change : History()) {
            EXPECT_EQ(change.old_reported, reported) << "changes chain on, seq " << change.seq;
            EXPECT_EQ(change.old_raw, raw) << "changes chain on, seq " << change.seq;
            reported = change.new_reported;
            raw = change.new_raw;
            steps.push_back({(change.time_ns - start_) / kMs, reported, raw});
        }
        return steps;
    }
    uint64_t start_ = 0;
};

constexpr uint32_t kSwitch3 = ~(1u << 2);

TEST_F(InputHistoryTest, ADebouncedPulseShowsTheContactsAndTheReportedLevels) {
    SetDebounce(3, 5);  // switch 3 is port 3 bit 2
    ASSERT_EQ(qmxsim_switch_pulse(3, 30), 0);
    Advance(100 * kMs);
    EXPECT_EQ(Steps(), (std::vector<Step>{{0, kAllOpen, kSwitch3},
                                          {5, kSwitch3, kSwitch3},
                                          {30, kSwitch3, kAllOpen},
                                          {35, kAllOpen, kAllOpen}}));
}

TEST_F(InputHistoryTest, WithoutDebounceOneChangeCarriesBothWords) {
    ASSERT_EQ(qmxsim_switch_set(3, 1), 0);
    ASSERT_EQ(qmxsim_switch_set(3, 1), 0);  // no change, no entry
    Advance(7 * kMs);
    ASSERT_EQ(qmxsim_switch_set(3, 0), 0);
    EXPECT_EQ(Steps(), (std::vector<Step>{{0, kSwitch3, kSwitch3}, {7, kAllOpen, kAllOpen}}));
}

TEST_F(InputHistoryTest, AHopperSensorIsRecordedLikeASwitch) {
    qmxsim_hopper_config config{};
    config.motor_output = 1;
    config.sensor_switch = 3;
    config.coins_per_second = 10;
    config.coin_ms = 20;
    config.coins = 1;
    ASSERT_EQ(qmxsim_hopper_configure(0, &config), 0);
    ASSERT_EQ(WritePort(0, 0x01), 0);
    Advance(500 * kMs);
    EXPECT_EQ(Steps(), (std::vector<Step>{{100, kSwitch3, kSwitch3}, {120, kAllOpen, kAllOpen}}));
}

TEST_F(InputHistoryTest, ClearAndResetAndTheRingsCapacity) {
    ASSERT_EQ(qmxsim_switch_set(3, 1), 0);
    ASSERT_EQ(qmxsim_input_history_clear(), 0);
    EXPECT_TRUE(History().empty());
    ASSERT_EQ(qmxsim_switch_set(3, 0), 0);
    ASSERT_EQ(History().size(), 1u);
    EXPECT_EQ(History()[0].seq, 2u) << "sequence numbers go on after a clear";

    ASSERT_EQ(qmxsim_reset(), 0);
    EXPECT_TRUE(History().empty());
    ASSERT_EQ(qmxsim_clock_set_manual(1), 0);
    constexpr int kChanges = QMXSIM_INPUT_HISTORY_CAPACITY + 10;
    for (int i = 0; i < kChanges; ++i) ASSERT_EQ(qmxsim_switch_set(3, i % 2 == 0), 0);
    std::vector<qmxsim_input_change> kept = History();
    ASSERT_EQ(kept.size(), size_t{QMXSIM_INPUT_HISTORY_CAPACITY});
    EXPECT_EQ(kept.front().seq, uint64_t{kChanges - QMXSIM_INPUT_HISTORY_CAPACITY + 1}) << "a reset restarts at 1";
    EXPECT_EQ(kept.back().seq, uint64_t{kChanges});
    EXPECT_EQ(History(kept.back().seq - 1).size(), 1u);
}

}  // namespace
}  // namespace qmxsim_test
