// Linux: a short time slice of the fair scheduler (sched_setattr with
// sched_runtime, honoured since Linux 6.12 and open to every thread), with
// which a woken thread preempts a thread whose slice is longer. A deadline
// policy would do it too, but it needs privileges, throttles a callback that
// runs long and forbids the thread to start threads; a raised priority needs
// privileges as well.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "sim/prompt_thread.h"

namespace qmxsim {

namespace {
constexpr uint64_t kSliceNs = 100 * 1000;  // the least the scheduler takes
constexpr uint64_t kResetOnFork = 0x01;    // SCHED_FLAG_RESET_ON_FORK

// The system call's record as far as its first version goes (the kernel's
// header clashes with the C library's).
struct SchedAttributes {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
};
static_assert(sizeof(SchedAttributes) == 48, "SCHED_ATTR_SIZE_VER0");
}  // namespace

void AskForPromptWakeUps() {
    SchedAttributes attributes{};
    if (syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0) return;
    if (attributes.sched_policy != SCHED_OTHER) return;  // a policy chosen by the host stays
    attributes.size = sizeof attributes;
    attributes.sched_flags &= kResetOnFork;
    attributes.sched_runtime = kSliceNs;  // the nice value read above is kept
    syscall(SYS_sched_setattr, 0, &attributes, 0);
}

}  // namespace qmxsim
