// The input history: what the control interface did to switches and hoppers,
// on the board clock, as a recorder reads it to play a session back.
#include <vector>

#include "board_fixture.h"
#include "tests/support/board_hoppers.h"

namespace qmxsim_test {
namespace {

using vorn::test::FitBoardHopper;

class InputHistoryTest : public BoardTest {
protected:
    static std::vector<qmxsim_input_change> Read(uint64_t after = 0) {
        std::vector<qmxsim_input_change> changes(QMXSIM_INPUT_HISTORY_CAPACITY);
        int n = qmxsim_input_history(after, changes.data(), static_cast<int>(changes.size()));
        EXPECT_GE(n, 0);
        changes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return changes;
    }
};

struct Expected {
    int kind, target, fault;
    int64_t value;
    uint64_t at_ms;
};

TEST_F(InputHistoryTest, RecordsEachChangeAtItsBoardTimeAndAPulseEndWhenItFalls) {
    ASSERT_EQ(qmxsim_clock_set_manual(1), QMXSIM_OK);
    FitBoardHopper(0, 24, 10, {.coins = 5});
    uint64_t start = qmxsim_now_ns();
    ASSERT_EQ(qmxsim_switch_set(3, 1), QMXSIM_OK);
    Advance(5 * kMs);
    ASSERT_EQ(qmxsim_switch_pulse(1, 30), QMXSIM_OK);
    Advance(10 * kMs);
    ASSERT_EQ(qmxsim_hopper_fill(0, 2), QMXSIM_OK);
    ASSERT_EQ(qmxsim_hopper_fault(0, QMXSIM_HOPPER_JAM, 1), QMXSIM_OK);
    Advance(30 * kMs);  // the pulse ends at 35 ms
    ASSERT_EQ(qmxsim_switch_set(3, 0), QMXSIM_OK);

    const std::vector<Expected> expected = {
        {QMXSIM_INPUT_SWITCH, 3, 0, 1, 0},       {QMXSIM_INPUT_PULSE, 1, 0, 30, 5},
        {QMXSIM_INPUT_HOPPER_FILL, 0, 0, 2, 15}, {QMXSIM_INPUT_HOPPER_FAULT, 0, QMXSIM_HOPPER_JAM, 1, 15},
        {QMXSIM_INPUT_PULSE_END, 1, 0, 0, 35},   {QMXSIM_INPUT_SWITCH, 3, 0, 0, 45},
    };
    auto changes = Read();
    ASSERT_EQ(changes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(changes[i].seq, i + 1);
        EXPECT_EQ(changes[i].kind, expected[i].kind);
        EXPECT_EQ(changes[i].target, expected[i].target);
        EXPECT_EQ(changes[i].fault, expected[i].fault);
        EXPECT_EQ(changes[i].value, expected[i].value);
        EXPECT_EQ(changes[i].time_ns - start, expected[i].at_ms * kMs);
    }
    EXPECT_EQ(qmxsim_input_history_last_seq(), expected.size());
    EXPECT_EQ(Read(4).size(), 2u) << "reads go on after a sequence number";
}

TEST_F(InputHistoryTest, RefusedCallsAndSetUpAreNotRecordedAndAResetClears) {
    EXPECT_EQ(qmxsim_switch_set(33, 1), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_hopper_fill(0, 3), QMXSIM_E_ARGUMENT) << "no hopper fitted";
    FitBoardHopper(0, 24, 10, {.coins = 5});
    EXPECT_EQ(qmxsim_hopper_fault(0, 99, 1), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_meter_wire(0, 20, 0), QMXSIM_OK);
    EXPECT_TRUE(Read().empty()) << "wiring is set-up, refused calls change nothing";
    ASSERT_EQ(qmxsim_switch_set(2, 1), QMXSIM_OK);
    ASSERT_EQ(Read().size(), 1u);
    ASSERT_EQ(qmxsim_reset(), QMXSIM_OK);
    EXPECT_TRUE(Read().empty());
    EXPECT_EQ(qmxsim_input_history_last_seq(), 0u);
    ASSERT_EQ(qmxsim_switch_set(2, 0), QMXSIM_OK);
    auto after_reset = Read();
    ASSERT_EQ(after_reset.size(), 1u);
    EXPECT_EQ(after_reset[0].seq, 2u) << "numbers are never reused";
}

}  // namespace
}  // namespace qmxsim_test
