// Flash patterns stepped by hand, and the exported lamp_flashing call.
#include <string>
#include <vector>

#include "libvorn.h"
#include "outputs/flash_patterns.h"
#include "outputs/port_writer.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

class FlashPatternsTest : public LibraryTest {
protected:
    // Output index i's level after each of `steps` pattern steps.
    std::vector<bool> Play(int i, int steps) {
        std::vector<bool> levels;
        for (int s = 0; s < steps; ++s) {
            outputs::StepFlashPatterns();
            // Read after each step, so for a fresh pattern element 0 is the level of step 0. Index
            // i is zero-based: bit 4 is output 5.
            levels.push_back(outputs::LogicalOutputWord() >> i & 1);
        }
        return levels;
    }
};

TEST_F(FlashPatternsTest, ShortPatternLoops) {
    outputs::SetFlashPattern(4, 3, 0b101, 0);
    // Bit 0 plays first: 0b101 gives 1, 0, 1, and the fourth step starts over.
    EXPECT_EQ(Play(4, 6), (std::vector<bool>{1, 0, 1, 1, 0, 1}));
}

TEST_F(FlashPatternsTest, StepsFrom64OnAreOff) {
    // The two words hold only 64 bits, so of the 70 steps the last six have no bit and must play
    // as off; the 71st call wraps round.
    outputs::SetFlashPattern(31, 70, 0xFFFFFFFF, 0xFFFFFFFF);
    std::vector<bool> expected(64, true);
    expected.insert(expected.end(), 6, false);
    expected.push_back(true);  // back at step 0
    EXPECT_EQ(Play(31, 71), expected);
}

TEST_F(FlashPatternsTest, HighBitsPlayFromStep32) {
    // Bit 1 of the high word is step 32 + 1 = 33, the last of the 34.
    outputs::SetFlashPattern(0, 34, 0, 0b10);
    std::vector<bool> expected(34, false);
    expected[33] = true;
    EXPECT_EQ(Play(0, 34), expected);
}

TEST_F(FlashPatternsTest, OnlyOutputsWithAPatternChange) {
    dio_writedword(0, 0x00F0000F);
    // Forgets the requests of the write above, so the empty list below speaks for the step alone.
    Driver().ClearRequests();
    outputs::StepFlashPatterns();
    EXPECT_TRUE(Driver().Requests().empty()) << "no pattern, nothing sent";
    outputs::SetFlashPattern(0, 1, 0, 0);   // output 1 off
    outputs::SetFlashPattern(20, 1, 1, 0);  // output 21 on
    outputs::StepFlashPatterns();
    // Bit 0 goes from on to off, turning 0x00F0000F into 0x00F0000E; bits without a pattern keep
    // what dio_writedword set.
    EXPECT_EQ(outputs::LogicalOutputWord(), 0x00F0000Eu | 1u << 20);
}

TEST_F(FlashPatternsTest, ClearEndsThePatternButKeepsItsPositionAndBits) {
    outputs::SetFlashPattern(2, 5, 0x15, 0x7);
    // Two of five steps leave the position at 2, a value that a reset to 0 would change.
    Play(2, 2);
    outputs::ClearFlashPattern(0x10002);  // low 16 bits count
    const FlashPattern& entry = State().flashPatterns[2];
    EXPECT_EQ(entry.length.load(), 0u);
    EXPECT_EQ(entry.position.load(), 2u);
    EXPECT_EQ(entry.bitsLow.load(), 0x15u);
    EXPECT_EQ(entry.bitsHigh.load(), 0x7u);
}

struct LampFlashingCase {
    const char* name;
    unsigned long lamp, type, a3, a4;
    unsigned long result;
    int clearedEntry;  // -1: none
};

void PrintTo(const LampFlashingCase& c, std::ostream* out) { *out << c.name; }

class LampFlashingTest : public FlashPatternsTest, public ::testing::WithParamInterface<LampFlashingCase> {};

TEST_P(LampFlashingTest, ResultAndClearedEntry) {
    // All entries start with length 5, so a length of 0 afterwards can only come from the call
    // under test.
    for (uint32_t i = 0; i < kOutputCount; ++i) outputs::SetFlashPattern(i, 5, 0x11, 0);
    const LampFlashingCase& c = GetParam();
    EXPECT_EQ(lamp_flashing(c.lamp, c.type, c.a3, c.a4), c.result);
    for (int i = 0; i < kOutputCount; ++i) {
        EXPECT_EQ(State().flashPatterns[i].length.load(), i == c.clearedEntry ? 0u : 5u) << "entry " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, LampFlashingTest,
    ::testing::Values(
        LampFlashingCase{"clear", 2, 0, 0, 0, 0, 2},
        LampFlashingCase{"type1ClearsWhateverItsArguments", 2, 1, 0xFFFF, 0x1234, 0, 2},
        LampFlashingCase{"lastEntry", 31, 0, 0, 0, 0, 31}, LampFlashingCase{"type2DoesNothing", 2, 2, 0, 0, 0, -1},
        LampFlashingCase{"unknownType", 0, 3, 0, 0, 2, -1}, LampFlashingCase{"hugeType", 0, ~0ul, 0, 0, 2, -1},
        LampFlashingCase{"lampAbove63", 64, 0, 0, 0, 1, -1}, LampFlashingCase{"lampTestedBeforeType", 64, 3, 0, 0, 1, -1},
        LampFlashingCase{"hugeLamp", ~0ul, 0, 0, 0, 1, -1}, LampFlashingCase{"lamp40NamesNoEntry", 40, 0, 0, 0, 0, -1},
        LampFlashingCase{"lamp63NamesNoEntry", 63, 1, 0, 0, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test
