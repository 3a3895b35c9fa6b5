#include "payout/board_worker_io.h"

#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/input_changes.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"
#include "outputs/output_owners.h"
#include "platform/platform.h"

namespace vorn::payout {

uint64_t BoardWorkerIo::Now() { return platform::TickMs(); }

SensorReading BoardWorkerIo::ReadSensor(uint16_t code) {
    inputs::CountedReading reading = inputs::ReadSwitchCounted(code);
    return {reading.made == 1,      reading.counted,     reading.madeNow == 1,
            reading.madeEdges,      reading.openEdges,   reading.changeTick};
}

// The motor is claimed before it runs and given up once it stands, so from the
// first moment it may run, a process that finds this one gone switches it off.
void BoardWorkerIo::OutputOn(uint16_t output) {
    frame::StateLockGuard hold;
    if (motorClaim_ == frame::kNoSeat) motorClaim_ = outputs::ClaimOutput(output);
    outputs::SwitchOutput(output, true);
}

void BoardWorkerIo::OutputOff(uint16_t output) {
    frame::StateLockGuard hold;
    outputs::SwitchOutput(output, false);
    outputs::ReleaseOutput(motorClaim_);
    motorClaim_ = frame::kNoSeat;
}

void BoardWorkerIo::Console(const char* line) { frame::LogConsole("%s", line); }

// The input image's change sequence: every change of any input wakes the
// worker, which then looks at its own sensor.
uint32_t BoardWorkerIo::WakeSequence() { return inputs::InputChangeSequence(); }

void BoardWorkerIo::WaitForWake(uint32_t seen, uint64_t dueTick) { inputs::WaitForInputChange(seen, dueTick); }

void WakeWaitingWorkers() { inputs::AdvanceInputChanges(); }

}  // namespace vorn::payout
