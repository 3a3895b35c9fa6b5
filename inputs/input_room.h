// The inputs' room of the shared block: the driver events on their way to the
// image, the image's change sequence, and when each input last changed.
// Created zeroed with the block, which is the empty state of each.
#ifndef VORN_INPUTS_INPUT_ROOM_H
#define VORN_INPUTS_INPUT_ROOM_H

#include "inputs/input_event_queue.h"
#include "platform/platform.h"

namespace vorn::inputs {

struct InputRoom {
    InputEventQueue events;
    platform::WakeWord imageChanges;
    // The low 32 bits of the tick at which each input's level last changed in
    // the image. Written and read under the state lock.
    std::atomic<uint32_t> changeTicks[kInputCount];
};

InputRoom& SharedInputRoom();

}  // namespace vorn::inputs

#endif
