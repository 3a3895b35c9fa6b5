#include "meters/meter_table.h"

#include <algorithm>

#include "frame/frame.h"
#include "frame/logging.h"
#include "outputs/output_modes.h"

namespace vorn::meters {

namespace {

void StoreEntry(int index, const MeterEntry& entry) {
    frame::State().meterTable[index].store(PackEntry(entry), std::memory_order_relaxed);
}

void TraceRefusedEntry(int index, const MeterEntry& entry) {
    frame::LogTrace("Meter %d refused: output %u\n", index, static_cast<unsigned>(entry.output));
}

}  // namespace

bool IsUsableEntry(const MeterEntry& entry) { return outputs::NamesOneOutput(entry.output); }

int32_t SetMeterEntries(const MeterEntry* const* entries, int32_t count) {
    if (count <= 0) return 0;
    if (!entries) return count;
    const int32_t reached = std::min(count, int32_t{kMeterCount});
    for (int32_t i = 0; i < reached; ++i) {
        if (entries[i] && !IsUsableEntry(*entries[i])) {
            TraceRefusedEntry(i, *entries[i]);
            return 0;
        }
    }
    for (int32_t i = 0; i < reached; ++i) {
        if (entries[i]) StoreEntry(i, *entries[i]);
    }
    return count;
}

void SetMeterEntry(int32_t meter, const MeterEntry* entry) {
    const auto index = static_cast<uint16_t>(meter);
    if (index >= kMeterCount || !entry) return;
    if (!IsUsableEntry(*entry)) {
        TraceRefusedEntry(index, *entry);
        return;
    }
    StoreEntry(index, *entry);
}

}  // namespace vorn::meters
