#include "tests/sram/fake_sram.h"

#include <bit>

#include "driver/driver_records.h"

namespace vorn::test {

// The alias is applied before the fitted check: with bank 2 aliased to 1, mask 0x04 gives bank 1.
// Mask 0 or several bits give no bank.
std::optional<int> FakeSram::PhysicalBank(uint8_t bankMask) const {
    if (!std::has_single_bit(bankMask)) return std::nullopt;
    int bank = std::countr_zero(bankMask);
    if (bank == geometry_.aliasBank) bank = geometry_.aliasTarget;
    if (bank >= geometry_.banks) return std::nullopt;
    return bank;
}

std::optional<int32_t> FakeSram::Answer(uint32_t code, uint32_t access, void* record) {
    if (code != CTL_SRAM) return std::nullopt;
    auto* request = static_cast<SramRequest*>(record);
    auto* bytes = static_cast<uint8_t*>(request->buffer);
    std::lock_guard lock(mutex_);
    if (access == ACCESS_SET && (request->bankMask & geometry_.failingWriteMask)) return kWriteFailure;
    std::optional<int> bank = PhysicalBank(request->bankMask);
    for (uint32_t i = 0; i < request->length; ++i) {
        if (!bank) {
            if (access == ACCESS_GET) bytes[i] = 0xFF;
            continue;
        }
        uint32_t offset = Offset(request->address + i);
        auto [cell, fresh] = cells_.try_emplace({*bank, offset}, InitialByte(*bank, offset));
        if (access == ACCESS_GET) bytes[i] = cell->second;
        if (access == ACCESS_SET) cell->second = bytes[i];
        if (access == ACCESS_SET && *bank == geometry_.mirrorBank) {
            cells_[{geometry_.mirrorTarget, offset}] = bytes[i];
        }
    }
    return 0;
}

std::vector<std::pair<int, uint32_t>> FakeSram::ChangedCells() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int, uint32_t>> changed;
    for (auto& [where, byte] : cells_) {
        // A byte overwritten and then put back counts as unchanged.
        if (byte != InitialByte(where.first, where.second)) changed.push_back(where);
    }
    return changed;
}

}  // namespace vorn::test
