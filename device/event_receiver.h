// The process whose callback the driver calls with input events. Its process
// seat (the seat of its lamp thread, outputs/lamp_thread.h) is on record in
// `eventReceiverSeat`; when that process dies or leaves, the record says the
// events are lost, and the next process that checks the owners and has a lamp
// thread of its own registers its own callback, then reads the inputs again
// so that changes made meanwhile reach the image. `deviceOpen` keeps its
// meaning: the device stays open, and only the registration is sent again.
//
// A start-up that opens the device says first that the start-up is owed, and
// puts its receiver on record last, so a start-up cut short at any point
// leaves a record that says what is still to do: the one who finds it (the
// next start-up, or any process's owner check once the state lock has been
// taken from the dead start-up) opens the device if it was not, registers, and
// configures the input ports again before reading them.
#ifndef VORN_DEVICE_EVENT_RECEIVER_H
#define VORN_DEVICE_EVENT_RECEIVER_H

#include <cstdint>

namespace vorn::device {

// `eventReceiverSeat`: a process seat, or one of these.
constexpr uint16_t kNoReceiver = 0xFFFF;    // nobody registered (device closed, registration refused)
constexpr uint16_t kReceiverLost = 0xFFFE;  // the registered process has gone: someone must register
// A start-up that opens the device is under way, or died before its receiver
// was on record: the open (unless `deviceOpen`), the registration and the
// input ports' configuration are owed. Only the dead start-up's finder sees it.
constexpr uint16_t kStartUpOwed = 0xFFFD;

// Under the state lock, before a start-up's first request to the device.
void OweStartUp();
// Under the state lock, once a start-up has configured the input ports: only
// the registration is owed from now on.
void NoteInputsStarted();
// Under the state lock, after this process's registration succeeded.
void RecordThisProcessAsReceiver();
// Under the state lock, when the device closes or the registration was refused.
void ForgetReceiver();
// Under the state lock: does what a lost receiver or a cut start-up left owed
// (see above) if this process can keep the events (it has a lamp thread and
// is not leaving).
void TakeOverEventsIfLost();

// Lets this process notice a lost receiver and take the events over.
void OnAttach();

}  // namespace vorn::device

#endif
