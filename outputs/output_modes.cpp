#include "outputs/output_modes.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "outputs/port_writer.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool OutputIsOn(uint8_t mode, const SharedIoState& state) {
    if (!(mode & kModeFlashing)) return mode & 1;
    unsigned generator = mode & 7;
    unsigned phase = mode >> 7;
    // Generators 5..7 name no entry: their phase is always 0.
    unsigned current = generator < kGeneratorCount ? state.generators[generator].phase.load(kRelaxed) : 0;
    return current == phase;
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

uint32_t ComposeOutputWord() {
    const SharedIoState& state = frame::State();
    uint32_t word = 0;
    for (int i = 0; i < kOutputCount; ++i) {
        if (OutputIsOn(state.outputMode[i].load(kRelaxed), state)) word |= 1u << i;
    }
    return word;
}

void RefreshOutputs() {
    frame::StateLockGuard hold;
    uint32_t word = ComposeOutputWord();
    if (word != LogicalOutputWord()) WriteOutputWord(word);
}

void StartOutputs() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    if (state.outputsStarted.load(kRelaxed)) return;
    WriteOutputWord(0);
    static constexpr uint8_t kReloads[kGeneratorCount] = {2, 4, 8, 16, 27};
    for (int g = 0; g < kGeneratorCount; ++g) {
        state.generators[g].reload.store(kReloads[g], kRelaxed);
        state.generators[g].counter.store(1, kRelaxed);
        state.generators[g].phase.store(0, kRelaxed);
    }
    // The lamp thread is started here once it exists.
    state.outputsStarted.store(1, kRelaxed);
}

}  // namespace vorn::outputs
