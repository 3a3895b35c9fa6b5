// The driver's input-change events and their way into the input image.
//
// The driver calls OnDriverEvent on a thread of its own, at any moment: also
// while a thread of some process holds the state lock and waits inside a driver
// request for this very delivery. So an event never waits for the lock: it goes
// into the shared InputEventQueue, and is applied at once when the lock is free
// or already this thread's; otherwise the holder applies it before it lets the
// lock go (the state lock's drain hook), whichever process that holder is in.
#ifndef VORN_INPUTS_DRIVER_EVENTS_H
#define VORN_INPUTS_DRIVER_EVENTS_H

#include <cstdint>

#include "driver/driver_records.h"
#include "inputs/input_event_queue.h"

namespace vorn::inputs {

// The callback registered with the driver: bit `bit` (taken modulo 32; 0..7
// name a bit) of input port `port` (0..3) is now 0 if the low byte of `level`
// is 8, else 1. Other events and ports are ignored. Never waits for a lock.
void VORN_CDECL OnDriverEvent(int32_t event, uint32_t port, uint32_t bit, int32_t level);

// The queue in its room of the shared block.
InputEventQueue& SharedInputEvents();

// Applies every waiting event. Caller holds the state lock.
void DrainInputEvents();

}  // namespace vorn::inputs

#endif
