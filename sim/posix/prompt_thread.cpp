// Linux: where the process may (CAP_SYS_NICE, or RLIMIT_RTPRIO above 0), the
// lowest real-time priority, round-robin, which preempts every ordinary thread
// at once; threads that the callback starts are ordinary again (reset on
// fork). Elsewhere a short time slice of the fair scheduler (sched_runtime,
// honoured since Linux 6.12 and open to every thread), with which a woken
// thread preempts a thread whose slice is longer. A deadline policy would need
// a runtime budget for a callback of unknown length, and throttles it when it
// runs over.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

#include "sim/prompt_thread.h"

namespace qmxsim {

namespace {
constexpr uint64_t kResetOnFork = 0x01;    // SCHED_FLAG_RESET_ON_FORK
constexpr uint64_t kSliceNs = 100 * 1000;  // the shortest slice the scheduler takes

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

bool SetAttributes(SchedAttributes attributes) {
    attributes.size = sizeof attributes;
    return syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}
}  // namespace

void AskForPromptWakeUps() {
    SchedAttributes current{};
    if (syscall(SYS_sched_getattr, 0, &current, sizeof current, 0) != 0) return;
    if (current.sched_policy != SCHED_OTHER) return;  // a policy chosen by the host stays
    SchedAttributes realTime{};
    realTime.sched_policy = SCHED_RR;
    realTime.sched_priority = 1;
    realTime.sched_flags = kResetOnFork;
    if (SetAttributes(realTime)) return;
    SchedAttributes shortSlice = current;  // its nice value kept
    shortSlice.sched_flags = current.sched_flags & kResetOnFork;
    shortSlice.sched_runtime = kSliceNs;
    SetAttributes(shortSlice);
}

}  // namespace qmxsim
