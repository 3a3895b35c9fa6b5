// The input image: switch queries, events, latch, counters, port reads.
#include "inputs/switch_inputs.h"
#include "tests/inputs/inputs_fixture.h"

namespace vorn::test {
namespace {

class SwitchInputsTest : public InputsTest {};

// No Init runs here, so the answers come from the state before any start-up. Number 34 reads 1
// even now, with or without the latch flag 0x4000. Indexes -1 and 32 lie one step outside the 32
// inputs and still answer 1 and 0, as the real counters do at this point.
TEST_F(SwitchInputsTest, BeforeStartUpEverySwitchIsOpenAndCountersHoldTheirInitialValues) {
    for (int32_t code = 0; code <= 40; ++code) {
        EXPECT_EQ(ReadSwitch(code), code == 34 ? 1 : 0) << code;
        EXPECT_EQ(ReadSwitch(code | 0x4000), code == 34 ? 1 : 0) << code;
    }
    for (int32_t i = -1; i <= 32; ++i) {
        EXPECT_EQ(SwitchOpens(i), 1u) << i;
        EXPECT_EQ(SwitchCloses(i), 0u) << i;
    }
    EXPECT_EQ(dio_readdword(0), 0xFFFFFFFFul);
}

struct ReadSwitchCase {
    int32_t code;
    uint8_t expected;
};

std::ostream& operator<<(std::ostream& out, const ReadSwitchCase& c) { return out << "code 0x" << std::hex << c.code; }

// Switches 1 and 32 made, every other one open.
class ReadSwitchTest : public InputsTest, public ::testing::WithParamInterface<ReadSwitchCase> {};

TEST_P(ReadSwitchTest, AnswersByNumberAndFlags) {
    // A 0 bit means made. Port 0 is the top byte of the input word and port 3 the lowest, and
    // switch n is bit n - 1. So 0xFE on port 3 clears bit 0 for switch 1, and 0x7F on port 0
    // clears bit 31 for switch 32.
    Driver().SetInputPort(3, 0xFE);
    Driver().SetInputPort(0, 0x7F);
    Init();
    EXPECT_EQ(ReadSwitch(GetParam().code), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReadSwitchTest,
    ::testing::Values(ReadSwitchCase{1, 1}, ReadSwitchCase{2, 0}, ReadSwitchCase{31, 0}, ReadSwitchCase{32, 1},
                      ReadSwitchCase{0x8001, 0}, ReadSwitchCase{0x8002, 1}, ReadSwitchCase{0, 0},
                      ReadSwitchCase{0x8000, 1}, ReadSwitchCase{33, 0}, ReadSwitchCase{34, 1},
                      ReadSwitchCase{0x8022, 0}, ReadSwitchCase{35, 0}, ReadSwitchCase{0x3FFF, 0},
                      ReadSwitchCase{0x3FE1, 0},                                    // 0x3FE1: number 8161, not 1
                      ReadSwitchCase{0x10001, 1}, ReadSwitchCase{-0x10000 + 2, 0},  // bits 16 up ignored
                      ReadSwitchCase{0x4001, 1}, ReadSwitchCase{0x4002, 0}, ReadSwitchCase{0xC002, 1},
                      ReadSwitchCase{0x4022, 1}, ReadSwitchCase{0x4000, 0}, ReadSwitchCase{0xC000, 1}));

// Each port gets a different byte, so a swapped byte order would show. Reads past the four bytes
// return all ones, which is what open inputs look like.
TEST_F(SwitchInputsTest, DirectPortReadsTakeTheirBytesOfTheImage) {
    for (int p = 0; p < 4; ++p) Driver().SetInputPort(p, uint8_t(0x11 * (p + 1)));
    Init();
    EXPECT_EQ(dio_readdword(0), 0x11223344ul);
    EXPECT_EQ(dio_readdword(1), 0xFFFFFFFFul);
    EXPECT_EQ(dio_readbyte(0), 0x11);
    EXPECT_EQ(dio_readbyte(3), 0x44);
    EXPECT_EQ(dio_readbyte(4), 0xFF);
    EXPECT_EQ(dio_readword(0), 0x1122);
    EXPECT_EQ(dio_readword(8), 0x1122) << "only bits 1 and 2 of the index count";
    EXPECT_EQ(dio_readword(1), 0x1122);
    EXPECT_EQ(dio_readword(2), 0x3344);
    EXPECT_EQ(dio_readword(3), 0x3344);
    EXPECT_EQ(dio_readword(4), 0xFFFF);
    EXPECT_EQ(dio_readword(6), 0xFFFF);
}

// The counters are indexed from 0, so index 24 belongs to switch 25, which is port 0 bit 0.
// SwitchOpens counts bits falling from 1 to 0, which is a switch being made, and SwitchCloses
// counts the rises.
TEST_F(SwitchInputsTest, EventMakesTheSwitchAndCountsItOnce) {
    Init();
    uint32_t falls = SwitchOpens(24);
    Callback()(EVENT_INPUT_CHANGE, 0, 0, kLevelMade);
    Settle();
    EXPECT_EQ(InputWord(), 0xFEFFFFFFu);
    EXPECT_EQ(ReadSwitch(25), 1);
    EXPECT_EQ(SwitchOpens(24), falls + 1);
    Callback()(EVENT_INPUT_CHANGE, 0, 0, kLevelMade);
    Settle();
    EXPECT_EQ(InputWord(), 0xFEFFFFFFu);
    EXPECT_EQ(SwitchOpens(24), falls + 1) << "the same level again is no change";
    Callback()(EVENT_INPUT_CHANGE, 0, 0, kLevelOpen);
    // There is no Settle before this query: it must see the opening as soon as the callback has
    // returned.
    EXPECT_EQ(ReadSwitch(25), 0);
    EXPECT_EQ(SwitchCloses(24), 2u) << "start-up counted the open input once";
}

struct EventCase {
    const char* name;
    int32_t event;
    uint32_t port;
    uint32_t bit;
    int32_t level;
    uint32_t expectedWord;
};

std::ostream& operator<<(std::ostream& out, const EventCase& c) { return out << c.name; }

class DriverEventTest : public InputsTest, public ::testing::WithParamInterface<EventCase> {};

// Starts from an all-open board, so an event that is ignored must leave both words at 0xFFFFFFFF.
TEST_P(DriverEventTest, ChangesOnlyTheNamedBit) {
    Init();
    const EventCase& c = GetParam();
    Callback()(c.event, c.port, c.bit, c.level);
    Settle();
    EXPECT_EQ(InputWord(), c.expectedWord);
    EXPECT_EQ(State().latchedInputWord.load(), c.expectedWord);
    // Every fall counter stands at 1 after this start-up, so the sum is 32, plus one if the event
    // cleared a bit. Summing all of them also catches a count added to some other input.
    uint32_t falls = 0;
    for (int i = 0; i < 32; ++i) falls += SwitchOpens(i);
    EXPECT_EQ(falls, 32u + (c.expectedWord != 0xFFFFFFFFu ? 1 : 0));
}

// The word bit is 24 - 8 * port + bit. For port 1 and bit 33, the bit is first reduced to 33 % 32
// = 1, giving word bit 17 and 0xFFFDFFFF. Reduced bits from 8 to 31 must change nothing, rather
// than spill into a neighbouring port's byte.
INSTANTIATE_TEST_SUITE_P(
    Events, DriverEventTest,
    ::testing::Values(EventCase{"port0bit0", EVENT_INPUT_CHANGE, 0, 0, 8, 0xFEFFFFFF},
                      EventCase{"port3bit7", EVENT_INPUT_CHANGE, 3, 7, 8, 0xFFFFFF7F},
                      EventCase{"levelLowByteCounts", EVENT_INPUT_CHANGE, 2, 1, 0x7708, 0xFFFFFDFF},
                      EventCase{"otherLevelIsOpen", EVENT_INPUT_CHANGE, 0, 0, 0, 0xFFFFFFFF},
                      EventCase{"bitModulo32", EVENT_INPUT_CHANGE, 1, 33, 8, 0xFFFDFFFF},
                      EventCase{"bit8NamesNothing", EVENT_INPUT_CHANGE, 0, 8, 8, 0xFFFFFFFF},
                      EventCase{"bit31NamesNothing", EVENT_INPUT_CHANGE, 3, 31, 8, 0xFFFFFFFF},
                      EventCase{"port4Ignored", EVENT_INPUT_CHANGE, 4, 0, 8, 0xFFFFFFFF},
                      EventCase{"negativePortIgnored", EVENT_INPUT_CHANGE, 0xFFFFFFFF, 0, 8, 0xFFFFFFFF},
                      EventCase{"otherEventIgnored", 0x401, 0, 0, 8, 0xFFFFFFFF}),
    [](const auto& info) { return std::string(info.param.name); });

// A latched reading re-arms only the switch it asks for, and re-arms it to the present level. That
// is why a switch that is still made is caught again at once, and why one more reading reports it
// after it has opened.
TEST_F(SwitchInputsTest, LatchCatchesAClosureBetweenQueriesUntilReadOnce) {
    Init();
    SwitchEvent(5, true);
    SwitchEvent(5, false);
    EXPECT_EQ(ReadSwitch(5), 0) << "a plain reading misses it";
    EXPECT_EQ(ReadSwitch(6 | 0x4000), 0) << "another switch's reading leaves it caught";
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 1);
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 0) << "reported once";

    SwitchEvent(5, true);
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 1);
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 1) << "still made: caught again";
    SwitchEvent(5, false);
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 1) << "made since the last reading";
    EXPECT_EQ(ReadSwitch(5 | 0x4000), 0);
}

// A latched reading of a number that names no switch sets the whole latch to the present levels.
// The closures of 1, 17 and 32 are forgotten because they are open again, while 9 is still made.
TEST_F(SwitchInputsTest, LatchedReadingOutsideOneToThirtyTwoReArmsEverySwitch) {
    for (int32_t number : {0, 33, 34, 35, 0x3FFF}) {
        Init();
        for (int n : {1, 17, 32}) {
            SwitchEvent(n, true);
            SwitchEvent(n, false);
        }
        SwitchEvent(9, true);  // stays made
        EXPECT_EQ(ReadSwitch(number | 0x4000), number == 34 ? 1 : 0) << number;
        EXPECT_EQ(ReadSwitch(1 | 0x4000), 0) << number;
        EXPECT_EQ(ReadSwitch(17 | 0x4000), 0) << number;
        EXPECT_EQ(ReadSwitch(32 | 0x4000), 0) << number;
        EXPECT_EQ(ReadSwitch(9 | 0x4000), 1) << number << ": a made switch stays caught";
        // Opens switch 9 and uses up its caught closure, so the next number starts with nothing
        // left over.
        SwitchEvent(9, false);
        ReadSwitch(9 | 0x4000);
    }
}

// The first start-up counts as if every bit had been 0 before: an open input gains a rise, while a
// made one changes nothing and keeps its initial 1 and 0. Later start-ups compare with the word
// already held.
TEST_F(SwitchInputsTest, CountersCountEveryChangeFromTheFirstStartUpOn) {
    Driver().SetInputPort(3, 0xFE);  // switch 1 made
    Init();
    EXPECT_EQ(SwitchCloses(0), 0u);
    EXPECT_EQ(SwitchOpens(0), 1u);
    for (int i = 1; i < 32; ++i) {
        EXPECT_EQ(SwitchCloses(i), 1u) << "open at the first update: one rise, bit " << i;
        EXPECT_EQ(SwitchOpens(i), 1u) << i;
    }
    SwitchEvent(2, true);
    SwitchEvent(2, false);
    SwitchEvent(1, false);
    EXPECT_EQ(SwitchOpens(1), 2u);
    EXPECT_EQ(SwitchCloses(1), 2u);
    EXPECT_EQ(SwitchCloses(0), 1u);

    Driver().SetInputPort(0, 0x7F);  // switch 32 made before the next start-up
    Init();
    EXPECT_EQ(SwitchOpens(31), 2u) << "a later start-up counts what changed since";
    EXPECT_EQ(SwitchCloses(31), 1u);
    EXPECT_EQ(SwitchOpens(32), 1u);
    EXPECT_EQ(SwitchCloses(-1), 0u);
}

TEST_F(SwitchInputsTest, PortThatCannotBeReadKeepsItsByte) {
    for (int p = 0; p < 4; ++p) Driver().SetInputPort(p, 0x55);
    Init();
    for (int p = 0; p < 4; ++p) Driver().SetInputPort(p, uint8_t(0x11 * (p + 1)));
    // The hook fails only the read of port 1; nullopt leaves every other request to the recording
    // driver. The record is looked into only once the code is known to be CTL_PORT, since other
    // codes carry other record types.
    Driver().SetHook([](uint32_t code, uint32_t access, void* record) -> std::optional<int32_t> {
        auto* port = static_cast<PortRequest*>(record);
        if (code == CTL_PORT && access == ACCESS_GET && port->select == PORT_SELECT_INPUT(1)) {
            port->data = 0x99;  // garbage beside a failure
            return 3;
        }
        return std::nullopt;
    });
    // Port 1 keeps 0x55 from the first start-up, while the other three bytes are the new ones. The
    // returned word and the stored one must agree.
    EXPECT_EQ(inputs::ReadInputPorts(), 0x11553344u);
    EXPECT_EQ(InputWord(), 0x11553344u);
}

}  // namespace
}  // namespace vorn::test
