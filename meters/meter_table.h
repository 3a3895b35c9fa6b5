// The meter table: which output drives each meter and how many units one pulse
// stands for. Each entry is one 32-bit word (unitsPerPulse << 16 | output),
// written whole without the state lock, so a pulse pass sees either the old or
// the new entry.
#ifndef VORN_METERS_METER_TABLE_H
#define VORN_METERS_METER_TABLE_H

#include <cstdint>

#include "libvorn.h"

namespace vorn::meters {

constexpr uint32_t PackEntry(const MeterEntry& entry) { return uint32_t{entry.unitsPerPulse} << 16 | entry.output; }
constexpr uint16_t EntryOutput(uint32_t packed) { return static_cast<uint16_t>(packed); }
constexpr uint16_t EntryUnitsPerPulse(uint32_t packed) { return static_cast<uint16_t>(packed >> 16); }

// An entry names one output, 1..32: a meter on "all" (255) or "none" (4095)
// would pulse every output, hopper motors included, or none.
bool IsUsableEntry(const MeterEntry& entry);

// Copies *entries[i] into table entry i for i < min(count, 32); null pointers
// (the array or one position) are skipped, and positions from 32 on are never
// read. Returns count, or 0 when count <= 0. All or nothing: when one entry
// read is not usable, none is stored, one trace line names it (under the
// state lock), and it returns 0. No lock otherwise.
int32_t SetMeterEntries(const MeterEntry* const* entries, int32_t count);

// Copies *entry into table entry `meter` (its low 16 bits); a meter number of
// 32 or more, or a null entry, changes nothing. An entry that is not usable
// is not stored: one trace line says so (under the state lock). No lock
// otherwise.
void SetMeterEntry(int32_t meter, const MeterEntry* entry);

}  // namespace vorn::meters

#endif
