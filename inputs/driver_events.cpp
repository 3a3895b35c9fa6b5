/*
 * Turns a driver callback into a numbered input and level, queues it, and applies the queue at
 * once if the state lock can be had without waiting.
 */
#include "inputs/driver_events.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "inputs/switch_inputs.h"

namespace vorn::inputs {

namespace {

constexpr uint32_t kLastInputPort = 3;
constexpr unsigned kBitsPerPort = 8;

InputEventQueue& Queue() { return frame::State().inputEvents; }

}  // namespace

void VORN_CDECL OnDriverEvent(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    if (event != EVENT_INPUT_CHANGE || port > kLastInputPort || !frame::Ready()) return;
    uint32_t bitInPort = bit % 32;
    if (bitInPort >= kBitsPerPort) return;  // names no input: changes nothing
    // Port 0 is the highest byte of the image: port 0 bit 3 becomes input 27, port 3 bit 0 becomes
    // input 0.
    unsigned inputBit = kBitsPerPort * (kLastInputPort - port) + bitInPort;
    unsigned newLevel = (level & 0xFF) == EVENT_LEVEL_LOW ? 0 : 1;
    Queue().Push(inputBit, newLevel);
    // The push has to come before this try, or a holder letting go in between could miss the
    // event.
    if (!frame::TryAcquireStateLock()) return;  // its holder applies it
    DrainInputEvents();
    frame::ReleaseStateLock();
}

void DrainInputEvents() { Queue().Drain(ApplyInputRun); }

bool InputEventsPending() { return Queue().Pending(); }

}  // namespace vorn::inputs
