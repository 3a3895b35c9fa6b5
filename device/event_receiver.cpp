#include "device/event_receiver.h"

#include "device/driver_requests.h"
#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/input_config.h"
#include "inputs/switch_inputs.h"
#include "outputs/lamp_thread.h"

namespace vorn::device {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

AtomicU16& ReceiverSeat() { return frame::State().eventReceiverSeat; }

bool EventsOwed(uint16_t record) { return record == kReceiverLost || record == kStartUpOwed; }

// A process seat found lost: if it was the receiver's, the events are lost too.
void OnProcessLost(uint32_t seat, uint16_t) {
    if (ReceiverSeat().load(kRelaxed) != seat) return;
    ReceiverSeat().store(kReceiverLost, kRelaxed);
    TakeOverEventsIfLost();
}

// What the owed record asks of a process able to keep the events, the
// receiver's record put last: a taker that dies half-way leaves it owed.
void TakeOverEvents(uint16_t owed, uint16_t seat) {
    SharedIoState& state = frame::State();
    if (owed == kStartUpOwed && !state.deviceOpen.load(kRelaxed)) OpenDevice();
    if (!RegisterEvents()) {
        ForgetReceiver();
        return;
    }
    if (owed == kStartUpOwed) {
        inputs::StartInputs();  // it reads and counts as well
    } else {
        // Changes made while nobody received them.
        inputs::ReadInputPorts();
        inputs::UpdateSwitchCounters();
    }
    ReceiverSeat().store(seat, kRelaxed);
}

}  // namespace

void OweStartUp() { ReceiverSeat().store(kStartUpOwed, kRelaxed); }

void NoteInputsStarted() {
    if (ReceiverSeat().load(kRelaxed) == kStartUpOwed) ReceiverSeat().store(kReceiverLost, kRelaxed);
}

void RecordThisProcessAsReceiver() {
    uint16_t seat = outputs::LampThreadSeat();
    // Without a seat of its own nobody could tell when this process is gone.
    ReceiverSeat().store(seat == frame::kNoSeat ? kNoReceiver : seat, kRelaxed);
}

void ForgetReceiver() { ReceiverSeat().store(kNoReceiver, kRelaxed); }

void TakeOverEventsIfLost() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    const uint16_t owed = ReceiverSeat().load(kRelaxed);
    if (!EventsOwed(owed) || frame::Leaving()) return;
    if (owed == kReceiverLost && !state.deviceOpen.load(kRelaxed)) {
        ForgetReceiver();
        return;
    }
    uint16_t seat = outputs::LampThreadSeat();
    if (seat == frame::kNoSeat) return;  // left to a process that has a lamp thread
    TakeOverEvents(owed, seat);
}

void OnAttach() {
    frame::SetOwnerRepair(frame::OwnerKind::kProcess, OnProcessLost);
    frame::AddOwnerCheck(TakeOverEventsIfLost);
}

}  // namespace vorn::device
