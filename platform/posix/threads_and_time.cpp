/*
 * Schedules, names and puts to sleep threads on Linux, and reads the clocks. MonotonicNs and
 * SleepUntilNs share CLOCK_MONOTONIC, so a deadline is a MonotonicNs reading plus a span. TickMs
 * and NowUtc read other clocks, whose values don't fit such a deadline.
 */
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/platform.h"

namespace vorn::platform {

bool RaiseCurrentThreadPriority() {
    // On Linux a nice value is per thread; one step above normal is one less.
    auto thread = static_cast<id_t>(syscall(SYS_gettid));
    // -1 is a valid nice value as well as the error return; only errno, cleared first, tells them
    // apart.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, thread);
    if (nice == -1 && errno != 0) return false;
    return setpriority(PRIO_PROCESS, thread, nice - 1) == 0;
}

void TightenCurrentThreadTimers() {
    // The default slack of 50 us stretches every sleep; 1 ns is the least.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

void NameThread(std::thread::native_handle_type thread, const char* name) { pthread_setname_np(thread, name); }

void SleepMs(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept rest back into `left`, so a signal doesn't restart the whole
    // span: 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

uint64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void SleepUntilNs(uint64_t deadline) {
    timespec at{static_cast<time_t>(deadline / 1000000000u), static_cast<long>(deadline % 1000000000u)};
    // An absolute time needs no remainder after a signal; the error is the return value, not
    // errno.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

uint64_t TickMs() {
    timespec now{};
    // This clock goes on counting while the system is suspended.
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

UtcTime NowUtc() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    // tm counts years from 1900 and months from 0.
    return UtcTime{parts.tm_year + 1900,
                   parts.tm_mon + 1,
                   parts.tm_mday,
                   parts.tm_hour,
                   parts.tm_min,
                   parts.tm_sec,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

}  // namespace vorn::platform
