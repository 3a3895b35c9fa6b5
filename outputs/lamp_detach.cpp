// At detach (process exit) the lamp thread of this process ends with it.
#include "frame/library.h"
#include "outputs/lamp_thread.h"

namespace vorn::outputs {

void StopLampThreadForDetach() { StopLampThread(); }

void ForgetLampThreadAfterThreadsEnded() { ForgetEndedLampThread(); }

}  // namespace vorn::outputs
