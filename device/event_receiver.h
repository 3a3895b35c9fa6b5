// The process whose callback the driver calls with input events. Its process
// seat (the seat of its lamp thread, outputs/lamp_thread.h) is on record in
// `eventReceiverSeat`; when that process dies or leaves, the record says the
// events are lost, and the next process that checks the owners and has a lamp
// thread of its own registers its own callback, then reads the inputs again
// so that changes made meanwhile reach the image. `deviceOpen` keeps its
// meaning: the device stays open, and only the registration is sent again.
#ifndef VORN_DEVICE_EVENT_RECEIVER_H
#define VORN_DEVICE_EVENT_RECEIVER_H

#include <cstdint>

namespace vorn::device {

// `eventReceiverSeat`: a process seat, or one of these.
constexpr uint16_t kNoReceiver = 0xFFFF;    // nobody registered (device closed, registration failed)
constexpr uint16_t kReceiverLost = 0xFFFE;  // the registered process has gone: someone must register

// Under the state lock, after this process's registration succeeded.
void RecordThisProcessAsReceiver();
// Under the state lock, when the device closes.
void ForgetReceiver();
// Under the state lock: registers this process's callback if the events are
// lost and this process can keep them (it has a lamp thread and is not leaving).
void TakeOverEventsIfLost();

// Lets this process notice a lost receiver and take the events over.
void OnAttach();

}  // namespace vorn::device

#endif
