// The SRAM as bank selects see it: wrap, unfitted banks, aliases, several
// banks at once, and contents that outlive the board.
#include <array>
#include <numeric>

#include "board_fixture.h"
#include "tests/support/test_environment.h"

namespace qmxsim_test {
namespace {

// Transfers through the driver choose banks by a mask, while the control calls peek and poke reach
// the cells of one bank by its number. The tests write by one way and read by the other, which
// shows where a byte really landed. Geometry and aliases are set by control calls before the
// transfers they are meant to affect.
constexpr uint32_t kMiB = 1024 * 1024;

using SramTest = BoardTest;

uint8_t ReadByte(uint8_t bank_mask, uint32_t address) {
    uint8_t byte = 0;
    EXPECT_EQ(BoardTest::Sram(ACCESS_GET, bank_mask, address, &byte, 1), 0);
    return byte;
}

void WriteByte(uint8_t bank_mask, uint32_t address, uint8_t byte) {
    EXPECT_EQ(BoardTest::Sram(ACCESS_SET, bank_mask, address, &byte, 1), 0);
}

// Reads the cells directly, whether or not the bank is fitted, so it can show what a transfer
// hides.
uint8_t Peek(int bank, uint32_t address) {
    uint8_t byte = 0;
    EXPECT_EQ(qmxsim_sram_peek(bank, address, &byte, 1), 0);
    return byte;
}

struct WrapCase {
    int bank_mib;
    uint32_t address;
    uint32_t lands_at;
};

class SramWrapTest : public BoardTest, public ::testing::WithParamInterface<WrapCase> {};

// The cell is the address modulo the bank size: 0x200001 in a 2 MiB bank lands at 1. The 3 MiB
// size is not a power of two, so masking off high bits would not do, and 0x200000 in a 4 MiB bank
// stays where it is.
TEST_P(SramWrapTest, AddressesWrapModuloTheBankSize) {
    const WrapCase wrap = GetParam();
    ASSERT_EQ(qmxsim_sram_set_geometry(8, wrap.bank_mib), 0);
    WriteByte(0x01, wrap.address, 0x5C);
    EXPECT_EQ(Peek(0, wrap.lands_at), 0x5C);
    EXPECT_EQ(ReadByte(0x01, wrap.lands_at), 0x5C);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SramWrapTest,
                         ::testing::Values(WrapCase{1, 0x100000, 0}, WrapCase{2, 0x200001, 1}, WrapCase{3, 0x300000 + 7, 7},
                                           WrapCase{4, 0x400000 + 9, 9}, WrapCase{4, 0x200000, 0x200000}));

TEST_F(SramTest, TransferAcrossTheBankEndWraps) {
    ASSERT_EQ(qmxsim_sram_set_geometry(1, 1), 0);
    std::array<uint8_t, 4> data{1, 2, 3, 4};
    // The first two bytes fill the last two cells and the other two continue at addresses 0 and 1.
    ASSERT_EQ(Sram(ACCESS_SET, 1, kMiB - 2, data.data(), 4), 0);
    EXPECT_EQ(Peek(0, kMiB - 1), 2);
    EXPECT_EQ(Peek(0, 0), 3);
    std::array<uint8_t, 4> back{};
    ASSERT_EQ(Sram(ACCESS_GET, 1, kMiB - 2, back.data(), 4), 0);
    EXPECT_EQ(back, data);
}

TEST_F(SramTest, UnfittedBanksReadFFAndIgnoreWrites) {
    ASSERT_EQ(qmxsim_sram_set_geometry(2, 4), 0);
    uint8_t cell = 0x33;
    // Bank 2 is not fitted, yet its cells can be poked; 0x33 there proves that the read below
    // gives 0xFF by rule and that the write is dropped.
    ASSERT_EQ(qmxsim_sram_poke(2, 0, &cell, 1), 0);
    EXPECT_EQ(ReadByte(0x04, 0), 0xFF);
    WriteByte(0x04, 0, 0x00);
    EXPECT_EQ(Peek(2, 0), 0x33);
    WriteByte(0x02, 0, 0x21);
    EXPECT_EQ(ReadByte(0x02, 0), 0x21) << "bank 1 is fitted";
}

TEST_F(SramTest, AliasedBankAnswersOnItsTargetsCells) {
    ASSERT_EQ(qmxsim_sram_set_alias(2, 1), 0);
    WriteByte(0x04, 0, 0x2A);
    EXPECT_EQ(Peek(1, 0), 0x2A);
    EXPECT_EQ(ReadByte(0x02, 0), 0x2A);
    // Only bank 0 stays fitted, so the alias leads to a missing bank although the alias itself is
    // kept.
    ASSERT_EQ(qmxsim_sram_set_geometry(1, 4), 0);
    EXPECT_EQ(ReadByte(0x04, 0), 0xFF) << "the target bank is no longer fitted";
    qmxsim_sram_geometry geometry{};
    ASSERT_EQ(qmxsim_sram_geometry_get(&geometry), 0);
    EXPECT_EQ(geometry.alias[2], 1);
    EXPECT_EQ(geometry.alias[0], -1);
}

TEST_F(SramTest, SeveralBanksAreAllWrittenAndReadAsTheirAnd) {
    WriteByte(0x03, 5, 0xF0);
    EXPECT_EQ(Peek(0, 5), 0xF0);
    EXPECT_EQ(Peek(1, 5), 0xF0);
    WriteByte(0x02, 5, 0x3C);
    // 0xF0 and 0x3C have only the bits of 0x30 in common. With no bank selected nothing pulls a
    // bit low, so the next read gives 0xFF.
    EXPECT_EQ(ReadByte(0x03, 5), 0x30);
    EXPECT_EQ(ReadByte(0x00, 5), 0xFF);
    WriteByte(0x00, 5, 0x00);  // selects nothing
    EXPECT_EQ(Peek(0, 5), 0xF0);
}

TEST_F(SramTest, ContentsSurvivePowerOffButGeometryDoesNot) {
    ASSERT_EQ(qmxsim_sram_set_geometry(2, 1), 0);
    std::array<uint8_t, 64> data{};
    std::iota(data.begin(), data.end(), uint8_t{1});
    ASSERT_EQ(Sram(ACCESS_SET, 0x02, 1000, data.data(), data.size()), 0);

    ASSERT_EQ(qmxsim_power_off(), 0);
    ASSERT_EQ(qmxsim_power_on(), 0);

    qmxsim_sram_geometry geometry{};
    ASSERT_EQ(qmxsim_sram_geometry_get(&geometry), 0);
    // Power-on returns to 8 banks of 4 MiB. Address 1000 lies inside either bank size, so the data
    // is found at the same place.
    EXPECT_EQ(geometry.banks, 8);
    EXPECT_EQ(geometry.bank_mib, 4);
    std::array<uint8_t, 64> back{};
    ASSERT_EQ(Sram(ACCESS_GET, 0x02, 1000, back.data(), back.size()), 0);
    EXPECT_EQ(back, data);
}

TEST_F(SramTest, FileLivesInTheStateFolderOrWhereItIsToldTo) {
    char path[512];
    ASSERT_EQ(qmxsim_sram_file(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), state_dir_ + "/" + board_name_ + ".sram");
    ASSERT_EQ(qmxsim_power_off(), 0);
    std::string own = state_dir_ + "/own/file.bin";
    vorn::test::SetEnvironment("QMXSIM_SRAM_FILE", own);
    ASSERT_EQ(qmxsim_power_on(), 0);
    // The test never creates the folder own, so the write also shows that a missing folder is no
    // obstacle.
    WriteByte(1, 0, 1);
    ASSERT_EQ(qmxsim_sram_file(path, sizeof path), 0);
    EXPECT_EQ(std::string(path), own);
    vorn::test::UnsetEnvironment("QMXSIM_SRAM_FILE");
}

}  // namespace
}  // namespace qmxsim_test
