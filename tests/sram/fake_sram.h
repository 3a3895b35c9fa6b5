// A small battery-backed memory behind the recording driver, with the board
// geometries a detection must tell apart: fitted banks, bank size (addresses
// wrap modulo it), a bank answering on another bank's cells, a bank whose
// writes reach another bank's cells as well, and a bank whose writes fail. Cells never written hold a distinct byte of their own.
#ifndef VORN_TESTS_SRAM_FAKE_SRAM_H
#define VORN_TESTS_SRAM_FAKE_SRAM_H

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vorn::test {

struct SramGeometryModel {
    int banks = 8;       // banks 0..banks-1 are fitted
    int bankMib = 4;     // addresses wrap modulo this many MiB
    int aliasBank = -1;  // this bank select answers on the cells of aliasTarget
    int aliasTarget = -1;
    int mirrorBank = -1;           // writes to this bank land on the cells of mirrorTarget too;
    int mirrorTarget = -1;         // its reads come from its own cells
    uint8_t failingWriteMask = 0;  // writes selecting these banks fail, changing nothing
};

class FakeSram {
public:
    static constexpr int32_t kWriteFailure = -5;

    explicit FakeSram(SramGeometryModel geometry) : geometry_(geometry) {}

    // Answers CTL_SRAM requests (for RecordingDriver::SetHook); one bank or none
    // per request. Unfitted banks and bank mask 0 read 0xFF and keep nothing.
    std::optional<int32_t> Answer(uint32_t code, uint32_t access, void* record);

    // Distinct from every byte a detection writes (0..8, 0x11, 0x22, 0x33, 0x44).
    static uint8_t InitialByte(int bank, uint32_t offset) {
        return static_cast<uint8_t>(0xA0 + bank + 0x10 * (offset >> 20));
    }
    // Cells whose byte is no longer the initial one.
    std::vector<std::pair<int, uint32_t>> ChangedCells() const;

private:
    std::optional<int> PhysicalBank(uint8_t bankMask) const;
    uint32_t Offset(uint32_t address) const { return address % (uint32_t(geometry_.bankMib) << 20); }

    SramGeometryModel geometry_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, uint32_t>, uint8_t> cells_;
};

}  // namespace vorn::test

#endif
