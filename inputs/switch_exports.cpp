// Exported switch queries.
#include "frame/export_guard.h"
#include "inputs/switch_inputs.h"
#include "libvorn.h"

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// One atomic load without the state lock: the bytes of a result belong to the same moment, but two
// calls may see different images.
uint32_t InputWord() { return vorn::frame::State().inputWord.load(kRelaxed); }

}  // namespace

uint8_t ReadSwitch(int32_t code) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::inputs::ReadSwitchCode(code);
}

uint32_t SwitchOpens(int32_t index) {
    VORN_RETURN_UNLESS_READY(0);
    if (index < 0 || index > 31) return 1;
    return vorn::frame::State().fallCount[index].load(kRelaxed);
}

uint32_t SwitchCloses(int32_t index) {
    VORN_RETURN_UNLESS_READY(0);
    if (index < 0 || index > 31) return 0;
    return vorn::frame::State().riseCount[index].load(kRelaxed);
}

unsigned char dio_readbyte(unsigned long port) {
    VORN_RETURN_UNLESS_READY(0);
    // All ones, which in the image means that no switch is made.
    if (port > 3) return 0xFF;
    // With the image at 0x12345678, port 0 shifts by 24 and gives 0x12, port 3 gives 0x78.
    return static_cast<unsigned char>(InputWord() >> (8 * (3 - port)));
}

unsigned short dio_readword(unsigned long index) {
    VORN_RETURN_UNLESS_READY(0);
    // Only bits 1 and 2 of the index count: 1 reads like 0, 3 like 2, and 8 like 0 again, while 4
    // to 7 give 0xFFFF.
    switch (index & 6u) {
        case 0: return static_cast<unsigned short>(InputWord() >> 16);
        case 2: return static_cast<unsigned short>(InputWord());
        default: return 0xFFFF;
    }
}

unsigned long dio_readdword(unsigned long index) {
    VORN_RETURN_UNLESS_READY(0);
    return index == 0 ? InputWord() : 0xFFFFFFFFul;
}
