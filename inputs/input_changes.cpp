#include "inputs/input_changes.h"

#include <new>

#include "frame/frame.h"
#include "inputs/input_room.h"

namespace vorn::inputs {

static_assert(sizeof(InputRoom) <= sizeof(SharedIoState::inputEventArea) && alignof(InputRoom) <= 8,
              "the inputs' room must fit its place in the shared block");

// The block is mapped by every process and created zeroed by the first.
InputRoom& SharedInputRoom() { return *std::launder(reinterpret_cast<InputRoom*>(frame::State().inputEventArea)); }

uint32_t InputChangeSequence() { return SharedInputRoom().imageChanges.sequence.load(std::memory_order_acquire); }

void WaitForInputChange(uint32_t seen, uint64_t dueTick) {
    frame::SleepWhileUnchanged(SharedInputRoom().imageChanges, seen, dueTick);
}

void AdvanceInputChanges() { frame::AdvanceAndWake(SharedInputRoom().imageChanges); }

}  // namespace vorn::inputs
