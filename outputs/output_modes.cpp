#include "outputs/output_modes.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "outputs/blink_generators.h"
#include "outputs/port_writer.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool OutputIsOn(uint8_t mode) {
    if (!(mode & kModeFlashing)) return mode & 1;
    // Mode 0x0B follows generator 3 and is on in phase 0; 0x8B is on in phase 1.
    return GeneratorPhase(mode & 7) == (mode >> 7);
}

}  // namespace

void SetMode(int32_t output, uint8_t mode) {
    auto number = static_cast<uint16_t>(output);
    SharedIoState& state = frame::State();
    if (number == kAllOutputs) {
        for (auto& m : state.outputMode) m.store(mode, kRelaxed);
    } else if (number >= 1 && number <= kOutputCount) {
        state.outputMode[number - 1].store(mode, kRelaxed);
    }
}

void SwitchOutput(int32_t output, bool on) {
    SetMode(output, on ? kModeOn : kModeOff);
    RefreshOutputs();
}

uint32_t ComposeOutputWord() {
    const SharedIoState& state = frame::State();
    uint32_t word = 0;
    for (int i = 0; i < kOutputCount; ++i) {
        if (OutputIsOn(state.outputMode[i].load(kRelaxed))) word |= 1u << i;
    }
    return word;
}

void RefreshOutputs() {
    frame::StateLockGuard hold;
    uint32_t word = ComposeOutputWord();
    if (word != LogicalOutputWord()) WriteOutputWord(word);
}

}  // namespace vorn::outputs
