/*
 * Runs the output calls against a recording driver and checks which port writes are sent and what
 * the shared output word holds afterwards. Tests write through the dio_ functions or
 * WriteOutputWord, drain the recorded requests with TakeWrites and compare them with pairs built
 * by Out. Draining empties the record, so a comparison covers just the writes since the drain
 * before it. Later tests add the invert mask, a failing port and eight threads writing at once.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "libvorn.h"
#include "outputs/port_writer.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

struct PortWrite {
    uint32_t select;
    uint8_t data;
    bool operator==(const PortWrite&) const = default;
};

// The byte is cast to int because a uint8_t would print as a character, and std::dec keeps the hex
// setting from leaking into later output.
std::ostream& operator<<(std::ostream& out, const PortWrite& w) {
    return out << "{select 0x" << std::hex << w.select << ", data 0x" << int(w.data) << std::dec << "}";
}

PortWrite Out(int k, uint8_t data) { return {PORT_SELECT_OUTPUT(k), data}; }

class PortWriterTest : public LibraryTest {
protected:
    // The output port writes sent since the last call, checking each record.
    std::vector<PortWrite> TakeWrites() {
        std::vector<PortWrite> writes;
        for (auto& r : Driver().Requests()) {
            EXPECT_EQ(r.code, uint32_t{CTL_PORT});
            EXPECT_EQ(r.access, uint32_t{ACCESS_SET});
            PortRequest p = r.Port();
            EXPECT_EQ(p.command, PORT_CMD);
            EXPECT_EQ(p.reserved8 | p.reserved12 | p.reserved13 | p.reserved15, 0u);
            writes.push_back({p.select, p.data});
        }
        Driver().ClearRequests();
        return writes;
    }
    // The stored word holds levels after inversion, not the word asked for: with outputs 1 to 8
    // inverted, writing 0 leaves 0xFF in the low byte.
    uint32_t Levels() { return State().outputWord.load(); }
};

TEST_F(PortWriterTest, SendsOnlyChangedBytesInAscendingPortOrder) {
    outputs::WriteOutputWord(0);
    EXPECT_TRUE(TakeWrites().empty()) << "a fresh block is all low";
    // Byte index 0 is the top byte of the word and goes to port 3, so the index runs opposite to
    // the port number.
    dio_writebyte(0, 0x5A);
    EXPECT_EQ(TakeWrites(), std::vector{Out(3, 0x5A)});
    EXPECT_EQ(Levels(), 0x5A000000u);
    // Ports 0 to 3 get 0x01, 0xFF, 0x00 and 0x5A. Ports 2 and 3 already hold theirs, so two writes
    // remain.
    dio_writedword(0, 0x5A00FF01);
    EXPECT_EQ(TakeWrites(), (std::vector{Out(0, 0x01), Out(1, 0xFF)}));
    dio_writedword(0, 0x5A00FF01);
    EXPECT_TRUE(TakeWrites().empty()) << "the same word twice talks to the driver once";
}

struct DirectWriteCase {
    const char* name;
    void (*write)();
    uint32_t expectedLevels;
};

class DirectWriteTest : public PortWriterTest, public ::testing::WithParamInterface<DirectWriteCase> {};

TEST_P(DirectWriteTest, ChangesOnlyTheAddressedPart) {
    dio_writedword(0, 0x11223344);
    TakeWrites();
    GetParam().write();
    EXPECT_EQ(Levels(), GetParam().expectedLevels);
}

// Values wider than the part written are cut to it: wordUpper stores 0xCDEF from 0xABCDEF, and
// setbitLowByteOnly drops the 0x100 of 0x0180, giving 0x44 | 0x80 = 0xC4.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectWriteTest,
    ::testing::Values(DirectWriteCase{"byte0", [] { dio_writebyte(0, 0xAB); }, 0xAB223344},
                      DirectWriteCase{"byte3", [] { dio_writebyte(3, 0xAB); }, 0x112233AB},
                      DirectWriteCase{"byte4ignored", [] { EXPECT_EQ(dio_writebyte(4, 0xAB), 0); }, 0x11223344},
                      DirectWriteCase{"wordUpper", [] { dio_writeword(0, 0xABCDEF); }, 0xCDEF3344},
                      DirectWriteCase{"word8IsUpper", [] { dio_writeword(8, 0xABCD); }, 0xABCD3344},
                      DirectWriteCase{"wordLower", [] { dio_writeword(2, 0xABCD); }, 0x1122ABCD},
                      DirectWriteCase{"word3IsLower", [] { dio_writeword(3, 0xABCD); }, 0x1122ABCD},
                      DirectWriteCase{"word4ignored", [] { EXPECT_EQ(dio_writeword(4, 0xABCD), 0); }, 0x11223344},
                      DirectWriteCase{"dword1ignored", [] { EXPECT_EQ(dio_writedword(1, 0), 0); }, 0x11223344},
                      DirectWriteCase{"setbitLowByteOnly", [] { dio_setbit(3, 0x0180); }, 0x112233C4},
                      DirectWriteCase{"clearbit", [] { dio_clearbit(0, 0x10); }, 0x01223344},
                      DirectWriteCase{"setbit4ignored", [] { dio_setbit(4, 0xFF); }, 0x11223344}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortWriterTest, InvertAllSendsTheComplementedLevels) {
    ReverseOutputs(1);
    dio_writedword(0, 0);
    EXPECT_EQ(TakeWrites(), (std::vector{Out(0, 0xFF), Out(1, 0xFF), Out(2, 0xFF), Out(3, 0xFF)}));
    // Setting bit 0 lowers its inverted level, so port 0 goes from 0xFF to 0xFE and the other
    // ports send nothing.
    dio_setbit(3, 1);
    EXPECT_EQ(TakeWrites(), std::vector{Out(0, 0xFE)});
    ReverseOutputs(0x100);  // only the low byte counts: clears the mask
    EXPECT_EQ(State().outputInvertMask.load(), 0u);
}

TEST_F(PortWriterTest, InvertedOutputsKeepTheirLevelsWhenAnotherPortIsWritten) {
    for (int n = 1; n <= 8; ++n) ReverseOutput(n, 1);
    outputs::WriteOutputWord(0);
    EXPECT_EQ(TakeWrites(), std::vector{Out(0, 0xFF)});
    // Port 0 already holds inverted levels; inverting them again during this write to port 3 would
    // send 0x00 there and switch eight outputs.
    dio_writebyte(0, 0x01);
    EXPECT_EQ(TakeWrites(), std::vector{Out(3, 0x01)});
    EXPECT_EQ(Levels() & 0xFF, 0xFFu);
}

TEST_F(PortWriterTest, ReverseOutputTakesLow16BitsAndIgnoresOthers) {
    ReverseOutput(33, 1);
    ReverseOutput(0, 1);
    EXPECT_EQ(State().outputInvertMask.load(), 0u);
    ReverseOutput(0x10001, 1);
    EXPECT_EQ(State().outputInvertMask.load(), 1u);
    ReverseOutput(32, 0x200);  // low byte 0: clears
    ReverseOutput(32, 1);
    EXPECT_EQ(State().outputInvertMask.load(), 0x80000001u);
    ReverseOutput(1, 0);
    EXPECT_EQ(State().outputInvertMask.load(), 0x80000000u);
}

TEST_F(PortWriterTest, FailedWriteIsReportedOnceAndNotRetried) {
    Driver().SetHook([](uint32_t, uint32_t, void* record) -> std::optional<int32_t> {
        auto* port = static_cast<PortRequest*>(record);
        if (port->select == PORT_SELECT_OUTPUT(1)) return 5;
        return std::nullopt;
    });
    ConsoleCapture console;
    outputs::WriteOutputWord(0x00FFFF00);
    // The word already holds the failed byte, so this call sends nothing and prints no second
    // error. In the first call port 2 was still written after port 1 failed.
    outputs::WriteOutputWord(0x00FFFF00);
    EXPECT_EQ(console.Text(), "Write Port Error\n");
    EXPECT_EQ(TakeWrites(), (std::vector{Out(1, 0xFF), Out(2, 0xFF)}));
    EXPECT_EQ(Levels(), 0x00FFFF00u) << "the level meant is kept";
}

// ReverseOutput sets or clears its output's bit whatever the bit was: the
// same call twice leaves it as once.
struct InvertStep {
    int32_t output;
    int32_t flag;
    uint32_t maskAfter;
};

// In the last step the flag 0x100 has a low byte of 0, so it clears output 5 and the mask goes
// from 0x10 to 0.
TEST_F(PortWriterTest, ReverseOutputSetsOrClearsRegardlessOfThePreviousBit) {
    const std::vector<InvertStep> steps = {
        {3, 0, 0x0}, {3, 0, 0x0},  {3, 1, 0x4},  {3, 1, 0x4},     {3, 0, 0x0},
        {3, 0, 0x0}, {5, 1, 0x10}, {3, 0, 0x10}, {5, 0x100, 0x0},
    };
    for (const auto& step : steps) {
        ReverseOutput(step.output, step.flag);
        EXPECT_EQ(State().outputInvertMask.load(), step.maskAfter)
            << "ReverseOutput(" << step.output << ", " << step.flag << ")";
    }
}

// Each dio_ write is a read-modify-write of the shared output word under the
// state lock: bits written by different threads at once are all kept.
TEST_F(PortWriterTest, ConcurrentBitWritesOfOnePortLoseNoBit) {
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int bit = 0; bit < 8; ++bit) {
        writers.emplace_back([&, bit] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 400; ++i) {
                dio_clearbit(3, 1u << bit);
                // The set comes last in each pass, so every thread leaves its own bit at 1. An
                // update lost near the end would leave a 0 in the port.
                dio_setbit(3, 1u << bit);
            }
        });
    }
    go.store(true);
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(Levels() & 0xFFu, 0xFFu);
    EXPECT_EQ(Driver().OutputPort(0), 0xFF) << "the board has what the image says";
}

}  // namespace
}  // namespace vorn::test
