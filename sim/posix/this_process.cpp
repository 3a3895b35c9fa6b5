/*
 * Gives the kernel's process and thread ids and registers fork handlers.
 */
#include "sim/this_process.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>

namespace qmxsim {

int32_t CurrentProcessId() { return static_cast<int32_t>(getpid()); }

uint64_t CurrentThreadId() { return static_cast<uint64_t>(gettid()); }

void InstallForkHandlersOnce(void (*prepare)(), void (*in_parent)(), void (*in_child)()) {
    static std::once_flag once;
    // pthread_atfork adds to its list on each call, so repeats would run the handlers again.
    std::call_once(once, [&] { pthread_atfork(prepare, in_parent, in_child); });
}

}  // namespace qmxsim
