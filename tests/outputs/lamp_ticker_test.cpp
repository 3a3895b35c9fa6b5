// The blink generators and the lamp thread's tick cycle, stepped by hand.
#include <array>
#include <map>
#include <vector>

#include "libvorn.h"
#include "outputs/blink_generators.h"
#include "outputs/flash_patterns.h"
#include "outputs/lamp_thread.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using Phases = std::array<uint8_t, kGeneratorCount>;

// Drives the generators and the ticker directly, with no lamp thread running, so the counts of
// steps and ticks are exact.
class LampTickerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        outputs::LoadGenerators();
    }
    Phases CurrentPhases() {
        Phases phases{};
        for (int g = 0; g < kGeneratorCount; ++g) phases[g] = State().generators[g].phase.load();
        return phases;
    }
    uint32_t Board() {
        uint32_t word = 0;
        // Port 0 supplies the low byte; output n is bit n - 1, so output 12 is bit 3 of port 1.
        for (int k = 0; k < 4; ++k) word |= uint32_t{Driver().OutputPort(k)} << (8 * k);
        return word;
    }
    // The ticks (1-based) after which output n changed on the board.
    std::vector<int> ChangeTicks(int n, int ticks) {
        std::vector<int> changes;
        bool was = Board() >> (n - 1) & 1;
        for (int t = 1; t <= ticks; ++t) {
            ticker_.Tick();
            bool is = Board() >> (n - 1) & 1;
            if (is != was) changes.push_back(t);
            was = is;
        }
        return changes;
    }
    outputs::LampTicker ticker_;
};

struct StepsCase {
    int steps;
    Phases phases;
};

void PrintTo(const StepsCase& c, std::ostream* out) { *out << c.steps << " steps"; }

class GeneratorStepsTest : public LampTickerTest, public ::testing::WithParamInterface<StepsCase> {};

TEST_P(GeneratorStepsTest, PhasesAfterSteps) {
    for (int i = 0; i < GetParam().steps; ++i) outputs::StepGenerators();
    EXPECT_EQ(CurrentPhases(), GetParam().phases);
}

// The first step flips every phase (counters start at 1), then generator g
// flips every kGeneratorReloads[g] steps.
INSTANTIATE_TEST_SUITE_P(
    Steps, GeneratorStepsTest,
    ::testing::Values(StepsCase{0, {0, 0, 0, 0, 0}}, StepsCase{1, {1, 1, 1, 1, 1}}, StepsCase{2, {1, 1, 1, 1, 1}},
                      StepsCase{3, {0, 1, 1, 1, 1}}, StepsCase{5, {1, 0, 1, 1, 1}}, StepsCase{9, {1, 1, 0, 1, 1}},
                      StepsCase{17, {1, 1, 1, 0, 1}}, StepsCase{27, {0, 1, 0, 0, 1}}, StepsCase{28, {0, 1, 0, 0, 0}}));

// Generator 0 flips at steps 1, 3, 5, 7, 9 and generator 1 at 1, 5, 9: every second flip of one
// generator is a flip of the next.
TEST_F(LampTickerTest, GeneratorsZeroToThreeFormADivideByTwoChain) {
    std::map<int, std::vector<int>> flips;  // generator -> steps at which it flipped
    Phases before = CurrentPhases();
    for (int step = 1; step <= 600; ++step) {
        outputs::StepGenerators();
        Phases now = CurrentPhases();
        for (int g = 0; g < kGeneratorCount; ++g) {
            if (now[g] != before[g]) flips[g].push_back(step);
        }
        before = now;
    }
    for (int g = 0; g + 1 < 4; ++g) {
        std::vector<int> everySecond;
        for (std::size_t i = 0; i < flips[g].size(); i += 2) everySecond.push_back(flips[g][i]);
        EXPECT_EQ(flips[g + 1], everySecond) << "generator " << g + 1;
    }
    // Without this an empty list would pass the loop below unchecked. Generator 4 is outside the
    // chain and flips at steps 1, 28, 55 and so on.
    ASSERT_FALSE(flips[4].empty());
    for (std::size_t i = 0; i < flips[4].size(); ++i) EXPECT_EQ(flips[4][i], 1 + 27 * static_cast<int>(i));
}

struct PeriodCase {
    int generator;
    int shortPhaseTicks;   // a phase lasts this or one tick more
    int shortPeriodTicks;  // a full on/off period lasts this or one tick more
};

void PrintTo(const PeriodCase& c, std::ostream* out) { *out << "generator " << c.generator; }

class FlashPeriodTest : public LampTickerTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(FlashPeriodTest, PhasesAndPeriodsInTicksMatchTheGenerator) {
    const PeriodCase& c = GetParam();
    LampFlash(12, c.generator);
    std::vector<int> changes = ChangeTicks(12, 2600);  // 100 cycles of 25 ticks
    // Generator 4 is the slowest: about 52 ticks per phase gives some 50 changes in 2600 ticks.
    // The check also keeps the loops from passing on too few changes and changes.back() from
    // meeting an empty vector.
    ASSERT_GT(changes.size(), 20u);
    for (std::size_t i = 1; i < changes.size(); ++i) {
        int phase = changes[i] - changes[i - 1];
        EXPECT_TRUE(phase == c.shortPhaseTicks || phase == c.shortPhaseTicks + 1) << "phase of " << phase << " ticks";
    }
    // Two changes back is an edge in the same direction, so this spans one full on/off period.
    for (std::size_t i = 2; i < changes.size(); ++i) {
        int period = changes[i] - changes[i - 2];
        EXPECT_TRUE(period == c.shortPeriodTicks || period == c.shortPeriodTicks + 1) << "period of " << period;
    }
    // On average a step is 25/13 ticks and a period 2 * reload steps.
    double mean = double(changes.back() - changes.front()) / double(changes.size() - 1) * 2;
    // For generator 0, 2 * 2 * 25 / 13 is about 7.7 ticks; for generator 4, 2 * 27 * 25 / 13 is
    // about 103.8.
    EXPECT_NEAR(mean, 2.0 * outputs::kGeneratorReloads[c.generator] * 25 / 13, 1.0);
}

// For generator 4, 27 steps are two cycles of 13 plus one step: 50 ticks plus 1 or 2, hence 51 or
// 52.
INSTANTIATE_TEST_SUITE_P(Generators, FlashPeriodTest,
                         ::testing::Values(PeriodCase{0, 3, 7}, PeriodCase{1, 7, 15}, PeriodCase{2, 15, 30},
                                           PeriodCase{3, 30, 61}, PeriodCase{4, 51, 103}));

TEST_F(LampTickerTest, RefreshesOnOddTicksOnly) {
    LampOn(2);
    ticker_.Tick();
    EXPECT_EQ(Board(), 0b10u) << "tick 1 refreshes";
    // Set between refreshes, so the board keeps 0b10 until tick 3.
    LampOn(3);
    ticker_.Tick();
    EXPECT_EQ(Board(), 0b10u) << "tick 2 does not";
    ticker_.Tick();
    EXPECT_EQ(Board(), 0b110u);
}

TEST_F(LampTickerTest, PatternsStepOncePerCycleRightAfterTheRefreshOfTick25) {
    outputs::SetFlashPattern(9, 1, 1, 0);  // always on; the mode says off
    std::vector<int> onAfter;
    for (int t = 1; t <= 75; ++t) {
        ticker_.Tick();
        // Bit 9 is output 10: SetFlashPattern takes a zero-based index, LampOn and LampFlash an
        // output number from 1.
        if (Board() >> 9 & 1) onAfter.push_back(t);
    }
    EXPECT_EQ(onAfter, (std::vector{25, 50, 75})) << "the refresh one tick later takes the mode again";
}

// The lamp thread's deadlines: 5 ms apart whatever a pass cost or how late a
// sleep woke, caught up when a few ticks behind, started again from now when
// further behind (a suspended machine).
struct DeadlineCase {
    const char* name;
    uint64_t previousMs;
    double nowMs;
    double nextMs;
};

void PrintTo(const DeadlineCase& c, std::ostream* out) { *out << c.name; }

class LampDeadlineTest : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(LampDeadlineTest, NextDeadline) {
    const DeadlineCase& c = GetParam();
    auto ns = [](double ms) { return static_cast<uint64_t>(ms * 1e6); };
    EXPECT_EQ(outputs::NextLampDeadline(ns(c.previousMs), ns(c.nowMs)), ns(c.nextMs));
}

INSTANTIATE_TEST_SUITE_P(Cases, LampDeadlineTest,
                         ::testing::Values(DeadlineCase{"passWellWithinItsTick", 100, 100.3, 105},
                                           DeadlineCase{"sleepWokeLateOnlyTheNextIsShorter", 100, 104.9, 105},
                                           DeadlineCase{"threeTicksBehindCatchesUp", 100, 118, 105},
                                           DeadlineCase{"fourTicksBehindStillCatchesUp", 100, 125, 105},
                                           DeadlineCase{"furtherBehindStartsAgainFromNow", 100, 125.5, 130.5},
                                           DeadlineCase{"suspendedForASecond", 100, 1100, 1105}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test
