// The calling thread's high-resolution timer, for waits that end at a time.
#ifndef VORN_PLATFORM_WIN32_THREAD_TIMER_H
#define VORN_PLATFORM_WIN32_THREAD_TIMER_H

#include <windows.h>

#include <cstdint>

namespace vorn::platform::win32 {

// The calling thread's high-resolution waitable timer, set to fire once in
// `ms`; null where the system has none (the timer resolution has then been
// raised to 1 ms, and a wait's own timeout is as good).
HANDLE ArmThreadTimer(uint32_t ms);

}  // namespace vorn::platform::win32

#endif
