#include "outputs/output_startup.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "outputs/blink_generators.h"
#include "outputs/lamp_thread.h"
#include "outputs/port_writer.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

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
    state.outputsStarted.store(1, kRelaxed);
}

}  // namespace vorn::outputs
