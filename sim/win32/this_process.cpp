/*
 * Gives the ids of the calling process and thread; Windows has no fork, so handlers are ignored.
 */
#include <windows.h>

#include "sim/this_process.h"

namespace qmxsim {

int32_t CurrentProcessId() { return static_cast<int32_t>(GetCurrentProcessId()); }

uint64_t CurrentThreadId() { return GetCurrentThreadId(); }

void InstallForkHandlersOnce(void (*)(), void (*)(), void (*)()) {}

}  // namespace qmxsim
