// Transfers and detection on the simulated board, from the exported calls down
// to the board's cells.
#include <array>
#include <cstring>

#include "libvorn.h"
#include "tests/sram/detection_cases.h"
#include "tests/support/child_process.h"
#include "tests/support/sim_fixture.h"

namespace vorn::test {
namespace {

constexpr std::array<std::pair<int, uint32_t>, 10> kProbedCells{{
    {0, 0x200000},
    {0, 0x100000},
    {0, 0},
    {1, 0},
    {2, 0},
    {3, 0},
    {4, 0},
    {5, 0},
    {6, 0},
    {7, 0},
}};

// Runs the same table as the fake-memory test, so both memories must produce the same console text
// and results.
class SimDetectionTest : public SimLibraryTest, public ::testing::WithParamInterface<DetectionCase> {
protected:
    // Turns a table geometry into board settings. A failed ASSERT here returns from this helper
    // only, so the caller has to check HasFatalFailure before going on.
    void FitBoard(const SramGeometryModel& g) {
        ASSERT_EQ(qmxsim_sram_set_geometry(g.banks, g.bankMib), QMXSIM_OK);
        if (g.aliasBank >= 0) {
            ASSERT_EQ(qmxsim_sram_set_alias(g.aliasBank, g.aliasTarget), QMXSIM_OK);
        }
        if (g.failingWriteMask) {
            qmxsim_fault fault{};
            fault.code = CTL_SRAM;
            fault.access = ACCESS_SET;
            fault.bank_mask = g.failingWriteMask;
            // The same status as the fake memory gives, because the expected console lines print
            // it as -5.
            fault.status = FakeSram::kWriteFailure;
            fault.count = QMXSIM_FAULT_UNTIL_CLEARED;
            ASSERT_GE(qmxsim_fault_add(&fault), 0);
        }
    }
    // With 2 MiB banks 0x200000 wraps to 0; with 3 MiB it stays 0x200000.
    uint32_t Offset(uint32_t address) const { return address % (uint32_t(GetParam().geometry.bankMib) << 20); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value.
    uint8_t Peek(int bank, uint32_t address) {
        uint8_t byte = 0;
        EXPECT_EQ(qmxsim_sram_peek(bank, address, &byte, 1), QMXSIM_OK);
        return byte;
    }
};

// Address 0 of bank 0 is poked last: where a probe address wraps onto it, it
// is the byte that stays.
TEST_P(SimDetectionTest, ReportsTheGeometryAndLeavesEveryProbedByteAsItWas) {
    FitBoard(GetParam().geometry);
    if (HasFatalFailure()) return;
    for (auto [bank, address] : kProbedCells) {
        // The byte depends on the wrapped offset, so two addresses that share a cell get the same
        // value. In bank 0 with 4 MiB, 0x200000 gets 0xC0 and 0x100000 gets 0xB0; with 1 MiB both
        // wrap to 0 and get 0xA0.
        uint8_t byte = FakeSram::InitialByte(bank, Offset(address));
        ASSERT_EQ(qmxsim_sram_poke(bank, address, &byte, 1), QMXSIM_OK);
    }
    int32_t count = -1, size = -1;
    ConsoleCapture console;
    SRAMDetect(&count, &size);
    EXPECT_EQ(console.Text(), ExpectedConsole(GetParam()));
    EXPECT_EQ(count, GetParam().bankCount);
    EXPECT_EQ(size, GetParam().bankSize);
    for (auto [bank, address] : kProbedCells) {
        EXPECT_EQ(Peek(bank, address), FakeSram::InitialByte(bank, Offset(address)))
            << "bank " << bank << " address 0x" << std::hex << address;
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, SimDetectionTest, ::testing::ValuesIn(SimulatedBoardDetectionCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using SimSramTest = SimLibraryTest;

TEST_F(SimSramTest, TransfersReachTheSelectedBankAndFailuresAreTraced) {
    // The array size counts the terminating zero, so 8 bytes travel and the string comparisons
    // below find their end.
    const char data[] = "credits";
    MemBlockSet(0x04);
    ASSERT_EQ(MemWrite(data, 0x1000, sizeof data), 0);
    char cells[sizeof data] = {};
    // Mask 0x04 has bit 2 set, hence bank 2. The peek bypasses the library, so it shows where the
    // bytes really landed.
    ASSERT_EQ(qmxsim_sram_peek(2, 0x1000, cells, sizeof cells), QMXSIM_OK);
    EXPECT_STREQ(cells, data);
    char back[sizeof data] = {};
    ASSERT_EQ(MemRead(back, 0x1000, sizeof back), 0);
    EXPECT_STREQ(back, data);
    EXPECT_EQ(TraceText(), "");

    qmxsim_fault fault{};
    fault.code = CTL_SRAM;
    fault.access = ACCESS_GET;
    fault.status = 9;
    // Only one read is to fail; its status 9 must come back from MemRead unchanged.
    fault.count = 1;
    ASSERT_GE(qmxsim_fault_add(&fault), 0);
    EXPECT_EQ(MemRead(back, 0x1000, sizeof back), 9);
    EXPECT_NE(TraceText().find(" : Read SRAM BYTE Error\n"), std::string::npos);
}

// Another process keeps writing and reading back bytes that a detection probes
// (address 0 of bank 3); whatever the detection puts back never undoes them.
TEST_F(SimSramTest, DetectionNeverAltersAnotherProcesssData) {
    ChildProcess probe({VORN_CORE_PROBE, "sram-board", Prefix(), "write-read-loop", "0x08"}, ChildEnvironment());
    ASSERT_EQ(probe.ReadLine(), "running");
    // Detections until the other process has had its turns in between them.
    auto probeRounds = [] {
        uint32_t rounds = 0;
        qmxsim_sram_peek(3, 16, &rounds, sizeof rounds);
        return rounds;
    };
    ConsoleCapture console;
    uint32_t startRounds = probeRounds();
    for (int i = 0; i < 5000 && (i < 20 || probeRounds() < startRounds + 20); ++i) SRAMDetect(nullptr, nullptr);
    console.Text();
    EXPECT_GE(probeRounds(), startRounds + 20);
    probe.AskToLeave();
    auto verdict = probe.ReadLine();
    EXPECT_EQ(probe.Wait(), 0);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(verdict->rfind("unaltered after ", 0), 0u) << *verdict;
}

}  // namespace
}  // namespace vorn::test
