// Exported lamp and output mode functions.
#include "library/export_guard.h"
#include "libvorn.h"
#include "outputs/output_modes.h"

using namespace vorn::outputs;

void LampOn(int32_t output) {
    VORN_RETURN_UNLESS_READY();
    SetMode(output, kModeOn);
}

void LampOff(int32_t output) {
    VORN_RETURN_UNLESS_READY();
    SetMode(output, kModeOff);
}

void LampFlash(int32_t output, int32_t generatorAndPhase) {
    VORN_RETURN_UNLESS_READY();
    SetMode(output, static_cast<uint8_t>(generatorAndPhase) | kModeFlashing);
}

void OutputOn(int32_t output) {
    VORN_RETURN_UNLESS_READY();
    SwitchOutput(output, true);
}

void OutputOff(int32_t output) {
    VORN_RETURN_UNLESS_READY();
    SwitchOutput(output, false);
}
