#include "device/event_receiver.h"

#include "device/driver_requests.h"
#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/driver_events.h"
#include "inputs/switch_inputs.h"
#include "outputs/lamp_thread.h"

namespace vorn::device {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

AtomicU16& ReceiverSeat() { return frame::State().eventReceiverSeat; }

// A process seat found lost: if it was the receiver's, the events are lost too.
void OnProcessLost(uint32_t seat, uint16_t) {
    if (ReceiverSeat().load(kRelaxed) != seat) return;
    ReceiverSeat().store(kReceiverLost, kRelaxed);
    TakeOverEventsIfLost();
}

}  // namespace

void RecordThisProcessAsReceiver() {
    uint16_t seat = outputs::LampThreadSeat();
    // Without a seat of its own nobody could tell when this process is gone.
    ReceiverSeat().store(seat == frame::kNoSeat ? kNoReceiver : seat, kRelaxed);
}

void ForgetReceiver() { ReceiverSeat().store(kNoReceiver, kRelaxed); }

void TakeOverEventsIfLost() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    if (ReceiverSeat().load(kRelaxed) != kReceiverLost || frame::Leaving()) return;
    if (!state.deviceOpen.load(kRelaxed)) {
        ForgetReceiver();
        return;
    }
    uint16_t seat = outputs::LampThreadSeat();
    if (seat == frame::kNoSeat) return;  // left to a process that has a lamp thread
    if (SendDeviceRequest(DEVICE_OP_REGISTER, inputs::OnDriverEvent) != 0) {
        frame::LogTrace("Please Check Callback function \r\n");
        ForgetReceiver();
        return;
    }
    ReceiverSeat().store(seat, kRelaxed);
    // Changes made while nobody received them.
    inputs::ReadInputPorts();
    inputs::UpdateSwitchCounters();
}

void OnAttach() {
    frame::SetOwnerRepair(frame::OwnerKind::kProcess, OnProcessLost);
    frame::AddOwnerCheck(TakeOverEventsIfLost);
}

}  // namespace vorn::device
