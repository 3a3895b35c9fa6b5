// Driver input events waiting for the state lock (filled in with the event path).
#ifndef VORN_INPUTS_INPUT_EVENT_QUEUE_H
#define VORN_INPUTS_INPUT_EVENT_QUEUE_H

#include <atomic>
#include <cstdint>

namespace vorn::inputs {

struct InputEventQueue {
    std::atomic<uint32_t> pending;
};

}  // namespace vorn::inputs

#endif
