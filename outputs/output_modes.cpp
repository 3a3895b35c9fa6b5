/*
 * Turns one mode byte per output into the word sent to the board. Setting a mode only stores it; a
 * refresh combines the modes with the generator phases and writes the word if it differs. Start-up
 * prepares outputs and generators once, then makes sure a lamp thread runs to repeat the refresh.
 */
#include "outputs/output_modes.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "outputs/blink_generators.h"
#include "outputs/lamp_thread.h"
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

void StartOutputs() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    if (!state.outputsStarted.load(kRelaxed)) {
        WriteOutputWord(0);
        LoadGenerators();
    }
    // Also after the lamp thread's process has stopped it at its exit: the
    // outputs and generators carry on from where they were.
    if (!state.lampThreadRunning.load(kRelaxed)) StartLampThread();
    // Set even if the thread failed to start, so a later start retries only the thread and leaves
    // outputs and generators alone.
    state.outputsStarted.store(1, kRelaxed);
}

}  // namespace vorn::outputs
