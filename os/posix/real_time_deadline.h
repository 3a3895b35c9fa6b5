// Deadlines for the timed waits of robust mutexes, which take real time.
#ifndef VORN_OS_POSIX_REAL_TIME_DEADLINE_H
#define VORN_OS_POSIX_REAL_TIME_DEADLINE_H

#include <cstdint>
#include <ctime>

namespace vorn::os::posix {

// The real time `ms` from now. A clock step only stretches or shortens the one
// wait that uses it.
inline timespec RealTimeAfter(uint32_t ms) {
    timespec at{};
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += static_cast<time_t>(ms / 1000);
    at.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_nsec -= 1000000000L;
        ++at.tv_sec;
    }
    return at;
}

}  // namespace vorn::os::posix

#endif
