#include "payout/board_worker_io.h"

#include "frame/logging.h"
#include "inputs/input_changes.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"
#include "platform/platform.h"

namespace vorn::payout {

uint64_t BoardWorkerIo::Now() { return platform::TickMs(); }

SensorReading BoardWorkerIo::ReadSensor(uint16_t code) {
    inputs::CountedReading reading = inputs::ReadSwitchCounted(code);
    return {reading.made == 1,      reading.counted,     reading.madeNow == 1,
            reading.madeEdges,      reading.openEdges,   reading.changeTick};
}

void BoardWorkerIo::OutputOn(uint16_t output) { outputs::SwitchOutput(output, true); }

void BoardWorkerIo::OutputOff(uint16_t output) { outputs::SwitchOutput(output, false); }

void BoardWorkerIo::Console(const char* line) { frame::LogConsole("%s", line); }

// The input image's change sequence: every change of any input wakes the
// worker, which then looks at its own sensor.
uint32_t BoardWorkerIo::WakeSequence() { return inputs::InputChangeSequence(); }

void BoardWorkerIo::WaitForWake(uint32_t seen, uint64_t dueTick) { inputs::WaitForInputChange(seen, dueTick); }

void WakeWaitingWorkers() { inputs::AdvanceInputChanges(); }

}  // namespace vorn::payout
