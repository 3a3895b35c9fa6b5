#include "outputs/output_owners.h"

#include "frame/owners.h"
#include "outputs/output_modes.h"
#include "platform/platform.h"

namespace vorn::outputs {

namespace {

bool HeldOnElsewhere(uint32_t lostSeat, uint16_t output) {
    for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
        if (seat == lostSeat || frame::RecordedKind(seat) != frame::OwnerKind::kOutput) continue;
        if (frame::RecordedDatum(seat) == output && frame::OwnerLives(seat)) return true;
    }
    return false;
}

}  // namespace

// The lost thread's process has gone with whatever it meant to do.
void SwitchOffLostOutput(uint32_t seat, uint16_t output) {
    if (!HeldOnElsewhere(seat, output)) SwitchOutput(output, false);
}

uint16_t ClaimOutput(uint16_t output) { return frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, output); }

void ReleaseOutput(uint16_t seat) { frame::ReleaseOwnerSeat(seat); }

}  // namespace vorn::outputs
