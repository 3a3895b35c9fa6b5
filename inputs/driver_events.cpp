#include "inputs/driver_events.h"

#include <new>

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "inputs/switch_inputs.h"

namespace vorn::inputs {

namespace {

using driver::kBitsPerPort;
constexpr uint32_t kLastInputPort = driver::kPortCount - 1;


InputEventQueue& Queue() { return SharedInputEvents(); }

}  // namespace

static_assert(sizeof(InputEventQueue) <= sizeof(SharedIoState::inputEventArea) &&
                  alignof(InputEventQueue) <= 8,
              "the event queue must fit its room in the shared block");

// The block is mapped by every process and created zeroed by the first; the
// zeroed room is the queue's empty state.
InputEventQueue& SharedInputEvents() {
    return *std::launder(reinterpret_cast<InputEventQueue*>(frame::State().inputEventArea));
}

void VORN_CDECL OnDriverEvent(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    if (event != EVENT_INPUT_CHANGE || port > kLastInputPort || !frame::Ready()) return;
    uint32_t bitInPort = bit % 32;
    if (bitInPort >= kBitsPerPort) return;  // names no input: changes nothing
    unsigned inputBit = driver::BitOfPort(port, bitInPort);
    unsigned newLevel = (level & 0xFF) == EVENT_LEVEL_LOW ? 0 : 1;
    Queue().Push(inputBit, newLevel);
    if (!frame::TryAcquireStateLock()) return;  // its holder applies it
    DrainInputEvents();
    frame::ReleaseStateLock();
}

void DrainInputEvents() { Queue().Drain(ApplyInputRun); }

bool InputEventsPending() { return Queue().Pending(); }

}  // namespace vorn::inputs
