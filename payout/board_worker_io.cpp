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

namespace {
// Within the motor's lease: the worker switches its motor off itself before a
// watchdog would have to.
constexpr uint32_t kMotorLockPatienceMs = 20;
}  // namespace

uint64_t BoardWorkerIo::Now() { return platform::TickMs(); }

SensorReading BoardWorkerIo::ReadSensor(uint16_t code) {
    inputs::CountedReading reading = inputs::ReadSwitchCounted(code);
    return {reading.made == 1, reading.counted,   reading.madeNow == 1,
            reading.madeEdges, reading.openEdges, reading.changeTick};
}

// The motor is claimed before it runs and given up once it stands, so from the
// first moment it may run, a process that finds this one gone switches it off.
bool BoardWorkerIo::OutputOn(uint16_t output) {
    frame::StateLockGuard hold;
    if (!motorClaim_.Held()) motorClaim_ = outputs::ClaimOutput(output);
    if (!motorClaim_.Held()) {
        frame::LogTrace("Payout: no owner seat is free to guard motor output %d; it stays off\r\n",
                        static_cast<int>(output));
        return false;
    }
    outputs::SwitchOutput(output, true);
    return true;
}

// A claim that was taken has had its output switched off for it; this worker
// writes nothing more (the output may be another's by now).
void BoardWorkerIo::OutputOff(uint16_t output) {
    frame::StateLockGuard hold;
    if (frame::StillOwns(motorClaim_)) outputs::SwitchOutput(output, false);
    outputs::ReleaseOutput(motorClaim_);
    motorClaim_ = {};
}

// Renewed before the lock is tried: a worker that waits for a busy lock makes
// progress. One hold that keeps the lock from it for its patience is a
// stopped holder, and the motor does not wait for it: it goes off through the
// driver alone, and the pass counts the coins once the lock is back.
bool BoardWorkerIo::KeepMotorClaim() {
    if (!motorClaim_.Held()) return true;
    if (!outputs::RenewOutputClaim(motorClaim_)) return false;
    if (!frame::AcquireStateLockUnlessStalled(kMotorLockPatienceMs)) {
        outputs::FenceOutputWithoutLock(motorClaim_);
        return false;
    }
    bool kept = frame::StillOwns(motorClaim_);
    frame::ReleaseStateLock();
    return kept;
}

uint32_t BoardWorkerIo::MotorRenewMs() { return outputs::kOutputRenewMs; }

// Passed as an argument, so a percent sign in the line is printed as it stands.
void BoardWorkerIo::Console(const char* line) { frame::LogConsole("%s", line); }

// The input image's change sequence: every change of any input wakes the
// worker, which then looks at its own sensor.
uint32_t BoardWorkerIo::WakeSequence() { return inputs::InputChangeSequence(); }

void BoardWorkerIo::WaitForWake(uint32_t seen, uint64_t dueTick) { inputs::WaitForInputChange(seen, dueTick); }

void WakeWaitingWorkers() { inputs::AdvanceInputChanges(); }

}  // namespace vorn::payout
