// Frame internals shared between the frame's own files.
#ifndef VORN_FRAME_FRAME_INTERNAL_H
#define VORN_FRAME_FRAME_INTERNAL_H

#include "platform/platform.h"

namespace vorn::frame::internal {

platform::MachineObjects& Machine();
// The process id, asked of the system once: records and holds carry it, and
// asking each time would cost a call on the lock's path.
uint32_t ThisProcessId();

}  // namespace vorn::frame::internal

#endif
