// Exported switch queries.
#include "library/export_guard.h"
#include "inputs/switch_inputs.h"
#include "libvorn.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

uint8_t ReadSwitch(int32_t code) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::inputs::ReadSwitchCode(code);
}

uint32_t SwitchOpens(int32_t index) {
    vorn::SharedIoState* state = vorn::frame::StateIfReady();
    if (!state) return 0;
    if (index < 0 || index > 31) return 1;
    return state->fallCount[index].load(kRelaxed);
}

uint32_t SwitchCloses(int32_t index) {
    vorn::SharedIoState* state = vorn::frame::StateIfReady();
    if (!state || index < 0 || index > 31) return 0;
    return state->riseCount[index].load(kRelaxed);
}
