// Exported meter functions. MeterTableSet is a second name of MeterInit: one
// function, one address.
#include "library/export_guard.h"
#include "libvorn.h"
#include "meters/meter_pulsing.h"
#include "meters/meter_table.h"

using namespace vorn::meters;

int32_t MeterInit(const MeterEntry* const* entries, int32_t count) {
    VORN_RETURN_UNLESS_READY(0);
    return SetMeterEntries(entries, count);
}

extern "C" VORN_API int32_t VORN_CALL MeterTableSet(const MeterEntry* const* entries, int32_t count)
    __attribute__((alias("MeterInit")));

void MeterSet(int32_t meter, const MeterEntry* entry) {
    VORN_RETURN_UNLESS_READY();
    SetMeterEntry(meter, entry);
}

void MeterAdd(int32_t meter, uint32_t units) {
    VORN_RETURN_UNLESS_READY();
    AddMeterUnits(meter, units);
}

void MeterInc(int32_t meter) {
    VORN_RETURN_UNLESS_READY();
    AddMeterUnits(meter, 1);
}
