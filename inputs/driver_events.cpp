/*
 * Turns driver callbacks into queued input changes, which whoever holds the state lock then drains
 * into the input image.
 */
#include "inputs/driver_events.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "inputs/input_changes.h"
#include "inputs/input_room.h"
#include "inputs/switch_inputs.h"

namespace vorn::inputs {

namespace {

using driver::kBitsPerPort;
constexpr uint32_t kLastInputPort = driver::kPortCount - 1;

InputEventQueue& Queue() { return SharedInputEvents(); }

}  // namespace

InputEventQueue& SharedInputEvents() { return SharedInputRoom().events; }

void VORN_CDECL OnDriverEvent(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    if (event != EVENT_INPUT_CHANGE || port > kLastInputPort || !frame::Ready()) return;
    // Bit 35 wraps to 3 and is kept; bit 12 stays 12 and is dropped.
    uint32_t bitInPort = bit % 32;
    if (bitInPort >= kBitsPerPort) return;  // names no input: changes nothing
    unsigned inputBit = driver::BitOfPort(port, bitInPort);
    unsigned newLevel = (level & 0xFF) == EVENT_LEVEL_LOW ? 0 : 1;
    // Pushed before the lock is tried, so a failed try still leaves the event queued for the
    // holder.
    Queue().Push(inputBit, newLevel);
    if (!frame::TryAcquireStateLock()) return;  // its holder applies it
    DrainInputEvents();
    frame::ReleaseStateLock();
}

void DrainInputEvents() {
    // Advances at most once per drain, however many runs were applied.
    if (Queue().Drain(ApplyInputRun)) AdvanceInputChanges();
}

}  // namespace vorn::inputs
