/*
 * Stores the credit count in SRAM between a magic number and a check word computed from it, and
 * returns it only when both match. Loading and saving select the same block and address, which
 * must stay in step.
 */
#include "credits_store.h"

#include "cabinet.h"
#include "libvorn.h"

namespace demo {

namespace {

constexpr uint32_t kMagic = 0x44524356;  // "VCRD"

struct CreditsRecord {
    uint32_t magic;
    uint32_t credits;
    uint32_t check;  // guards against a record half written at power loss
};

// For 0 credits this gives 0xBBADBCA9, so even an empty balance needs a nonzero check word.
uint32_t CheckOf(uint32_t credits) { return ~credits ^ kMagic; }

}  // namespace

std::optional<uint32_t> LoadCredits() {
    CreditsRecord record{};
    MemBlockSet(1);
    if (MemRead(&record, kCreditsAddress, sizeof record) != 0) return std::nullopt;
    if (record.magic != kMagic || record.check != CheckOf(record.credits)) return std::nullopt;
    return record.credits;
}

bool SaveCredits(uint32_t credits) {
    CreditsRecord record{kMagic, credits, CheckOf(credits)};
    MemBlockSet(1);
    return MemWrite(&record, kCreditsAddress, sizeof record) == 0;
}

}  // namespace demo
