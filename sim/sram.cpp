#include "sim/sram.h"

#include <algorithm>
#include <cstring>

#include "sim/sram_file.h"

namespace qmxsim {

namespace {
constexpr int kUnanswered = -1;

uint64_t BankSize(const SramConfig& config) { return uint64_t(config.bank_mib) * kMiB; }

// The physical bank whose cells answer a bank select, or kUnanswered.
int AnsweringBank(const SramConfig& config, int select) {
    // One step only: the target's own alias is not followed. With 4 banks fitted, select 6 aliased
    // to 2 answers from bank 2, but select 2 aliased to 6 stays unanswered.
    int target = config.alias[select] >= 0 ? config.alias[select] : select;
    return target < config.banks ? target : kUnanswered;
}

// Calls visit(offset_in_bank, position, count) for each run of the transfer
// that does not cross the end of the bank (addresses wrap as the decoder's do).
template <typename Visit>
void ForEachRun(const SramConfig& config, uint32_t address, uint32_t length, Visit visit) {
    uint64_t size = BankSize(config);
    // With a 1 MiB bank, address 0xFFFFE and length 5 give the runs (0xFFFFE, 0, 2) and (0, 2, 3).
    uint64_t offset = address % size;
    uint64_t position = 0;
    while (position < length) {
        uint64_t count = std::min<uint64_t>(length - position, size - offset);
        visit(offset, position, count);
        position += count;
        offset = 0;
    }
}

// Banks start kSramBankSpan apart whatever bank_mib is, so a new bank size moves no bank's start.
uint8_t* BankCells(uint8_t* cells, int bank) { return cells + uint64_t(bank) * kSramBankSpan; }
const uint8_t* BankCells(const uint8_t* cells, int bank) { return cells + uint64_t(bank) * kSramBankSpan; }

}  // namespace

void SramConfigReset(SramConfig& config) {
    config.banks = QMXSIM_SRAM_BANKS;
    config.bank_mib = 4;
    std::fill(std::begin(config.alias), std::end(config.alias), int8_t{-1});
}

uint8_t* SramCells(Mapping& mapping) {
    uint8_t* cells = mapping.sram_cells.load(std::memory_order_acquire);
    if (cells) return cells;
    std::lock_guard<std::mutex> hold(mapping.sram_mutex);
    // Checked again under the mutex, as another thread may have mapped the file meanwhile.
    cells = mapping.sram_cells.load(std::memory_order_relaxed);
    if (!cells) {
        cells = MapSramFile(mapping.board->sram_path, kSramFileSize);
        // A failed mapping stores null, so the next call tries again.
        mapping.sram_cells.store(cells, std::memory_order_release);
    }
    return cells;
}

void UnmapSram(Mapping& mapping) {
    // The exchange gives the pointer to one caller, so the cells are not unmapped twice.
    uint8_t* cells = mapping.sram_cells.exchange(nullptr);
    if (cells) UnmapSramFile(cells, kSramFileSize);
}

void SramRead(const SramConfig& config, const uint8_t* cells, uint8_t bank_mask, uint32_t address, uint8_t* out,
              uint32_t length) {
    // 0xFF leaves an AND unchanged, so unanswered selects and an empty mask read as 0xFF. Banks
    // holding 0xF0 and 0x3C together read 0x30.
    std::memset(out, 0xFF, length);
    for (int select = 0; select < QMXSIM_SRAM_BANKS; ++select) {
        if ((bank_mask & (1u << select)) == 0) continue;
        int bank = AnsweringBank(config, select);
        if (bank == kUnanswered) continue;
        const uint8_t* source = BankCells(cells, bank);
        ForEachRun(config, address, length, [&](uint64_t offset, uint64_t position, uint64_t count) {
            for (uint64_t i = 0; i < count; ++i) out[position + i] &= source[offset + i];
        });
    }
}

void SramWrite(const SramConfig& config, uint8_t* cells, uint8_t bank_mask, uint32_t address, const uint8_t* in,
               uint32_t length) {
    for (int select = 0; select < QMXSIM_SRAM_BANKS; ++select) {
        if ((bank_mask & (1u << select)) == 0) continue;
        int bank = AnsweringBank(config, select);
        if (bank == kUnanswered) continue;
        uint8_t* target = BankCells(cells, bank);
        ForEachRun(config, address, length, [&](uint64_t offset, uint64_t position, uint64_t count) {
            // When a transfer is longer than the bank, later runs overwrite earlier ones.
            std::memmove(target + offset, in + position, count);
        });
    }
}

void SramPeek(const SramConfig& config, const uint8_t* cells, int bank, uint32_t address, uint8_t* out, uint32_t length) {
    const uint8_t* source = BankCells(cells, bank);
    ForEachRun(config, address, length, [&](uint64_t offset, uint64_t position, uint64_t count) {
        std::memcpy(out + position, source + offset, count);
    });
}

void SramPoke(const SramConfig& config, uint8_t* cells, int bank, uint32_t address, const uint8_t* in, uint32_t length) {
    uint8_t* target = BankCells(cells, bank);
    ForEachRun(config, address, length, [&](uint64_t offset, uint64_t position, uint64_t count) {
        std::memmove(target + offset, in + position, count);
    });
}

}  // namespace qmxsim
