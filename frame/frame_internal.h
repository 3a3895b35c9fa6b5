// Frame internals shared between the frame's own files.
#ifndef VORN_FRAME_FRAME_INTERNAL_H
#define VORN_FRAME_FRAME_INTERNAL_H

#include "platform/platform.h"

namespace vorn::frame::internal {

platform::MachineObjects& Machine();

}  // namespace vorn::frame::internal

#endif
