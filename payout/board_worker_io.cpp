#include "payout/board_worker_io.h"

#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"
#include "outputs/output_owners.h"
#include "platform/platform.h"

namespace vorn::payout {

uint64_t BoardWorkerIo::Now() { return platform::TickMs(); }

uint8_t BoardWorkerIo::ReadSwitch(uint16_t code) { return inputs::ReadSwitchCode(code); }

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

void BoardWorkerIo::SleepOneMs() { platform::SleepMs(1); }

void BoardWorkerIo::Console(const char* line) { frame::LogConsole("%s", line); }

}  // namespace vorn::payout
