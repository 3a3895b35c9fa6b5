#include "outputs/output_owners.h"

#include "outputs/output_modes.h"
#include "outputs/port_writer.h"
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

bool Fence(uint32_t seat, uint32_t epoch) {
    uint16_t output = frame::RecordedDatum(seat);
    if (!frame::FenceWithoutLock(seat, epoch)) return false;
    SendOutputOffWithoutStateLock(output);
    return true;
}

}  // namespace

// The lost thread's process has gone with whatever it meant to do.
void SwitchOffLostOutput(uint32_t seat, uint16_t output) {
    if (!HeldOnElsewhere(seat, output)) SwitchOutput(output, false);
}

frame::OwnerClaim ClaimOutput(uint16_t output) {
    return frame::ClaimOwnerSeat(frame::OwnerKind::kOutput, output, kOutputLeaseMs);
}

bool RenewOutputClaim(frame::OwnerClaim claim) { return frame::RenewLease(claim, kOutputLeaseMs); }

void ReleaseOutput(frame::OwnerClaim claim) { frame::ReleaseOwnerSeat(claim); }

// The epoch is read before the lease is looked at: a record that changes
// hands in between has another epoch, and the fence does not take it.
void FenceLapsedOutputsWithoutLock() {
    for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
        uint32_t epoch = frame::RecordedEpoch(seat);
        if (frame::RecordedKind(seat) != frame::OwnerKind::kOutput || frame::RecordFenced(seat)) continue;
        if (frame::OwnerFrozen(seat)) Fence(seat, epoch);
    }
}

bool FenceOutputWithoutLock(frame::OwnerClaim claim) {
    if (!claim.Held() || frame::RecordedKind(claim.seat) != frame::OwnerKind::kOutput) return false;
    return Fence(claim.seat, claim.epoch);
}

}  // namespace vorn::outputs
