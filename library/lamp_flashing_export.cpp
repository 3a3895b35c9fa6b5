// Exported flash-pattern call (C++ linkage, like the header declares it).
#include "library/export_guard.h"
#include "libvorn.h"
#include "outputs/flash_patterns.h"

namespace {

constexpr unsigned long kHighestLamp = 63;
constexpr unsigned long kResultBadLamp = 1;
constexpr unsigned long kResultBadType = 2;

enum LampFlashingType : unsigned long { kClear = 0, kClearWithArguments = 1, kNothing = 2 };

}  // namespace

// a3 and a4 are not used: type 1 clears like type 0. Lamps 32..63 are accepted
// but name no pattern entry.
unsigned long lamp_flashing(unsigned long lamp, unsigned long type, unsigned long, unsigned long) {
    VORN_RETURN_UNLESS_READY(0);
    if (lamp > kHighestLamp) return kResultBadLamp;
    switch (type) {
        case kClear:
        case kClearWithArguments: vorn::outputs::ClearFlashPattern(static_cast<uint32_t>(lamp)); return 0;
        case kNothing: return 0;
        default: return kResultBadType;
    }
}
