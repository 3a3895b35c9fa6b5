// The inputs' room of the shared block: the driver events on their way to the
// image, and the image's change sequence. Created zeroed with the block, which
// is the empty state of both.
#ifndef VORN_INPUTS_INPUT_ROOM_H
#define VORN_INPUTS_INPUT_ROOM_H

#include "inputs/input_event_queue.h"
#include "platform/platform.h"

namespace vorn::inputs {

struct InputRoom {
    InputEventQueue events;
    platform::WakeWord imageChanges;
};

InputRoom& SharedInputRoom();

}  // namespace vorn::inputs

#endif
