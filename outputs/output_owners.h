// Outputs that a thread switches on and that must not stay on once the thread
// is lost or stalls: a payout's motor. While the thread holds the claim, a
// process that finds the thread gone (its process killed) or its lease lapsed
// (its process stopped) switches the output off at once, unless another
// living claim holds the same output on; when a frozen process holds the state
// lock meanwhile, the output goes off through the driver alone.
#ifndef VORN_OUTPUTS_OUTPUT_OWNERS_H
#define VORN_OUTPUTS_OUTPUT_OWNERS_H

#include <cstdint>

#include "frame/owners.h"

namespace vorn::outputs {

// How long a claim lives after its owner last renewed it, and how often an
// owner that runs renews it: a motor stops within the lease (and a watchdog's
// tick) of its owner's last sign of progress.
constexpr uint32_t kOutputLeaseMs = 35;
constexpr uint32_t kOutputRenewMs = 10;

// Claims output number `output` (as OutputOn takes it) for the calling thread,
// with a lease. Not Held when no seat is free. Takes the state lock.
frame::OwnerClaim ClaimOutput(uint16_t output);
// Renews the claim's lease; false when the claim was taken (the output has
// been or is being switched off for it).
bool RenewOutputClaim(frame::OwnerClaim claim);
// Ends the claim; from any thread (the claiming one lets go of its seat).
void ReleaseOutput(frame::OwnerClaim claim);

// The repair of a lost claim: the output goes to mode 0 and is written at
// once, unless another living claim holds it. Under the state lock.
void SwitchOffLostOutput(uint32_t seat, uint16_t output);

// Without the state lock: takes every output claim whose lease has lapsed from
// its owner and sends its output's off level to the board through the driver
// alone; the image and modes follow when the next holder of the state lock
// repairs the fenced claims. For a watchdog that cannot get the state lock.
void FenceLapsedOutputsWithoutLock();
// The same for one claim of the caller's own (a worker that cannot get the
// state lock while its motor runs). False when it was taken already.
bool FenceOutputWithoutLock(frame::OwnerClaim claim);

}  // namespace vorn::outputs

#endif
