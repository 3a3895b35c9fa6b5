// Windows: a thread of raised priority preempts the waking thread as soon as
// it is woken. Highest but not time-critical: the work per wake-up is short.
#include <windows.h>

#include "sim/prompt_thread.h"

namespace qmxsim {

void AskForPromptWakeUps() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); }

}  // namespace qmxsim
