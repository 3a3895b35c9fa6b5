// Output modes: the mode encoding, output numbers, refresh and start-up.
#include <memory>
#include <string>

#include "libvorn.h"
#include "outputs/blink_generators.h"
#include "outputs/lamp_thread.h"
#include "outputs/output_modes.h"
#include "outputs/output_startup.h"
#include "outputs/port_writer.h"
#include "tests/support/lamp_elsewhere.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

// The helpers reach both ends of the library: the mode bytes and generator phases in its shared
// state, and the port bytes the driver has received. Comparing the two shows whether a call only
// stored a mode or also reached the board.
class OutputModesTest : public LibraryTest {
protected:
    void SetAllPhases(uint8_t phase) {
        for (auto& g : State().generators) g.phase.store(phase);
    }
    // Matches the whole byte, not whether the output is lit, so an output holding 0xF1 would not
    // show up in a mask for 0x01. Bit i stands for output i + 1.
    uint32_t ModeMask(uint8_t mode) {
        uint32_t mask = 0;
        for (int i = 0; i < kOutputCount; ++i) {
            if (State().outputMode[i].load() == mode) mask |= 1u << i;
        }
        return mask;
    }
    uint32_t Board() {
        uint32_t word = 0;
        // Port k fills bits 8k to 8k + 7, so output n sits at bit n - 1: output 32 is bit 7 of
        // port 3 and bit 31 here. The cast comes before the shift, so the shift is done on an
        // unsigned 32-bit value.
        for (int k = 0; k < 4; ++k) word |= uint32_t{Driver().OutputPort(k)} << (8 * k);
        return word;
    }
};

struct ModeCase {
    const char* name;
    uint8_t mode;
    bool onAtPhase0;
    bool onAtPhase1;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class ModeEncodingTest : public OutputModesTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeEncodingTest, ComposesTheOutputFromModeAndGeneratorPhase) {
    const ModeCase& c = GetParam();
    // Index 6 is output 7, which is bit 6 of the word. The expectations compare the complete word,
    // so any other output coming on would fail them too.
    State().outputMode[6].store(c.mode);
    SetAllPhases(0);
    EXPECT_EQ(outputs::ComposeOutputWord(), c.onAtPhase0 ? 1u << 6 : 0u) << "phase 0";
    SetAllPhases(1);
    EXPECT_EQ(outputs::ComposeOutputWord(), c.onAtPhase1 ? 1u << 6 : 0u) << "phase 1";
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeEncodingTest,
    ::testing::Values(
        ModeCase{"off", 0x00, false, false}, ModeCase{"on", 0x01, true, true},
        ModeCase{"steadyIgnoresOtherBits", 0xF1, true, true}, ModeCase{"steadyOffIgnoresOtherBits", 0xF6, false, false},
        ModeCase{"flashPhase0", 0x08, true, false}, ModeCase{"flashPhase1", 0x88, false, true},
        ModeCase{"flashIgnoresBits4to6", 0x7C, true, false}, ModeCase{"generator4Phase1", 0x8C, false, true},
        ModeCase{"missingGenerator5StaysAtPhase0", 0x0D, true, true},
        ModeCase{"missingGenerator7Phase1NeverOn", 0x8F, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputModesTest, OppositePhasesOfOneGeneratorAlternate) {
    // Output 5 gets mode 0x88, lit at phase 1 of generator 0, and output 6 gets 0x08, lit at phase
    // 0 of the same generator. Output 7 gets 0x09 and follows generator 1, whose phase 1 keeps it
    // dark in both checks.
    LampFlash(5, 0x80);
    LampFlash(6, 0);
    LampFlash(7, 1);
    State().generators[1].phase.store(1);
    EXPECT_EQ(outputs::ComposeOutputWord(), 1u << 5) << "generator 0 at phase 0, generator 1 at 1";
    State().generators[0].phase.store(1);
    EXPECT_EQ(outputs::ComposeOutputWord(), 1u << 4);
    LampFlash(9, 0x10D);  // low byte only, ORed with 8
    EXPECT_EQ(State().outputMode[8].load(), 0x0Du);
}

struct NumberCase {
    const char* name;
    int32_t number;
    uint32_t outputs;  // bit n-1: output n
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class OutputNumberTest : public OutputModesTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(OutputNumberTest, LampOnStoresTheModeOfTheNamedOutputs) {
    LampOn(GetParam().number);
    EXPECT_EQ(ModeMask(outputs::kModeOn), GetParam().outputs);
    EXPECT_TRUE(Driver().Requests().empty()) << "LampOn leaves the board to the next refresh";
}

TEST_P(OutputNumberTest, OutputOnAndOffSwitchTheNamedOutputsAtOnce) {
    OutputOn(GetParam().number);
    EXPECT_EQ(Board(), GetParam().outputs);
    // Switching off from a fully lit board leaves the complement of the case's mask. A number that
    // names no output must therefore leave all 32 lit.
    OutputOn(255);
    OutputOff(GetParam().number);
    EXPECT_EQ(Board(), ~GetParam().outputs);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, OutputNumberTest,
    ::testing::Values(NumberCase{"first", 1, 1u}, NumberCase{"last", 32, 0x80000000u}, NumberCase{"three", 3, 1u << 2},
                      NumberCase{"all", 255, 0xFFFFFFFFu}, NumberCase{"zero", 0, 0u}, NumberCase{"above32", 33, 0u},
                      NumberCase{"none", 4095, 0u}, NumberCase{"between", 254, 0u},
                      NumberCase{"low16BitsCount", 0x10003, 1u << 2}, NumberCase{"low16BitsAll", 0x300FF, 0xFFFFFFFFu},
                      NumberCase{"negative", -1, 0u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputModesTest, OutputOnRefreshesEvenForNoOutput) {
    LampOn(3);
    LampFlash(4, 0);  // generators at phase 0 before start-up: steadily on
    EXPECT_EQ(Board(), 0u);
    // No output is called 4095, yet the call still refreshes, so the two stored lamp modes reach
    // the board together as bits 2 and 3. OutputOff(40) below does the same for the LampOff before
    // it.
    OutputOn(4095);
    EXPECT_EQ(Board(), 0b1100u);
    LampOff(3);
    OutputOff(40);
    EXPECT_EQ(Board(), 0b1000u);
}

TEST_F(OutputModesTest, RefreshTakesEveryOutputFromItsModeAndSkipsAnUnchangedWord) {
    OutputOn(2);
    // The direct write changes levels without touching the modes, so the modes still say that only
    // output 2 is on. The next refresh composes 0b10 from them and replaces the written word.
    dio_writedword(0, 0xF0000001);
    Driver().ClearRequests();
    outputs::RefreshOutputs();
    EXPECT_EQ(Board(), 0b10u) << "a direct write that disagrees with the modes is undone";
    Driver().ClearRequests();
    outputs::RefreshOutputs();
    EXPECT_TRUE(Driver().Requests().empty());
}

// Start-up with a lamp thread already running elsewhere on the machine, so
// the one started here stands by.
class StartOutputsTest : public OutputModesTest {
protected:
    void SetUp() override {
        OutputModesTest::SetUp();
        elsewhere_ = std::make_unique<LampThreadElsewhere>();
    }
    void TearDown() override {
        outputs::StopLampThread();
        elsewhere_.reset();
        OutputModesTest::TearDown();
    }

private:
    std::unique_ptr<LampThreadElsewhere> elsewhere_;
};

TEST_F(StartOutputsTest, FirstStartPutsEveryOutputOffAndLoadsTheGenerators) {
    // Outputs 1 and 17 are bits 0 and 16. With those two inverted, "off" is a high level on them
    // and a low level on the rest, which gives 0x00010001.
    ReverseOutput(1, 1);
    ReverseOutput(17, 1);
    outputs::StartOutputs();
    EXPECT_EQ(Board(), 0x00010001u) << "inverted outputs get the levels that mean off";
    EXPECT_EQ(State().outputsStarted.load(), 1u);
    for (int g = 0; g < kGeneratorCount; ++g) {
        EXPECT_EQ(State().generators[g].reload.load(), outputs::kGeneratorReloads[g]);
        EXPECT_EQ(State().generators[g].counter.load(), 1u);
        EXPECT_EQ(State().generators[g].phase.load(), 0u);
    }
    EXPECT_EQ(State().lampThreadId.load(), 0u) << "no second lamp thread";
}

TEST_F(StartOutputsTest, LaterStartsNeitherWriteNorResetTheGenerators) {
    outputs::StartOutputs();
    outputs::StepGenerators();
    OutputOn(5);
    // With every output inverted, an all-off start would need levels that differ from what the
    // board has now. A second start that wrote anything would thus show up as requests and not be
    // skipped as an unchanged word.
    ReverseOutputs(1);
    Driver().ClearRequests();
    outputs::StartOutputs();
    EXPECT_TRUE(Driver().Requests().empty());
    // One step took generator 0 from phase 0 and counter 1 to phase 1 and counter 2. Loading the
    // generators again would put both back to their starting values.
    EXPECT_EQ(State().generators[0].phase.load(), 1u);
    EXPECT_EQ(State().generators[0].counter.load(), 2u);
}

}  // namespace
}  // namespace vorn::test
