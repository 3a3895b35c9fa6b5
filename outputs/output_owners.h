// Outputs that a thread switches on and that must not stay on once the thread
// is lost: a payout's motor. While the thread holds the claim, a process that
// finds the thread gone (its process killed) switches the output off at once,
// unless another living claim holds the same output on.
#ifndef VORN_OUTPUTS_OUTPUT_OWNERS_H
#define VORN_OUTPUTS_OUTPUT_OWNERS_H

#include <cstdint>

namespace vorn::outputs {

// Claims output number `output` (as OutputOn takes it) for the calling thread.
// The claim's seat, or frame::kNoSeat when no seat is free (the output is then
// not guarded). Takes the state lock.
uint16_t ClaimOutput(uint16_t output);
// Ends the claim; from any thread (the claiming one lets go of its seat).
void ReleaseOutput(uint16_t seat);

// The repair of a lost claim: the output goes to mode 0 and is written at
// once, unless another living claim holds it. Under the state lock.
void SwitchOffLostOutput(uint32_t seat, uint16_t output);

}  // namespace vorn::outputs

#endif
