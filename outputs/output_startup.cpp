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

bool StartOutputs() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    if (!state.outputsStarted.load(kRelaxed)) {
        WriteOutputWord(0);
        LoadGenerators();
    }
    // Every process that starts the device keeps a lamp thread, running the
    // lamps or standing by to take them over; one that takes over, also after
    // the lamp thread's process stopped it at its exit, carries on with the
    // outputs and generators where they were.
    bool started = StartLampThread();
    state.outputsStarted.store(1, kRelaxed);
    return started;
}

}  // namespace vorn::outputs
