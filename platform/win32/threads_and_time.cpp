#include <windows.h>

#include "platform/platform.h"
#include "platform/win32/thread_timer.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace vorn::platform {

namespace {

// The default timer resolution (about 15.6 ms) would stretch every short
// sleep. Where the system has no high-resolution waitable timers, the
// resolution is raised to 1 ms once, for the rest of the library's life.
class CoarseTimerFallback {
public:
    static void Use() { static CoarseTimerFallback raised; }
    ~CoarseTimerFallback() {
        if (raised_) timeEndPeriod(1);
    }

private:
    CoarseTimerFallback() : raised_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    bool raised_;
};

// One high-resolution waitable timer per sleeping thread.
class ThreadSleepTimer {
public:
    ThreadSleepTimer()
        : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {
        if (!timer_) CoarseTimerFallback::Use();
    }
    ~ThreadSleepTimer() {
        if (timer_) CloseHandle(timer_);
    }
    ThreadSleepTimer(const ThreadSleepTimer&) = delete;
    ThreadSleepTimer& operator=(const ThreadSleepTimer&) = delete;

    // False when the timer cannot be used; the caller sleeps otherwise.
    bool Sleep100ns(LONGLONG units) {
        HANDLE timer = Arm(units);
        return timer && WaitForSingleObject(timer, INFINITE) == WAIT_OBJECT_0;
    }

    // The timer, set to fire in `units` of 100 ns; null when it cannot be used.
    HANDLE Arm(LONGLONG units) {
        if (!timer_) return nullptr;
        LARGE_INTEGER due;
        due.QuadPart = -units;  // relative
        return SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) ? timer_ : nullptr;
    }

private:
    HANDLE timer_;
};

ThreadSleepTimer& ThisThreadsTimer() {
    thread_local ThreadSleepTimer timer;
    return timer;
}

}  // namespace

HANDLE win32::ArmThreadTimer(uint32_t ms) { return ThisThreadsTimer().Arm(static_cast<LONGLONG>(ms) * 10000); }

bool RaiseCurrentThreadPriority() { return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL) != 0; }

void TightenCurrentThreadTimers() { ThisThreadsTimer(); }

uint32_t CurrentThreadId() { return GetCurrentThreadId(); }
uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

void NameThread(std::thread::native_handle_type, const char*) {}

void SleepMs(uint32_t ms) {
    if (ms == 0 || !ThisThreadsTimer().Sleep100ns(static_cast<LONGLONG>(ms) * 10000)) ::Sleep(ms);
}

uint64_t MonotonicNs() {
    static const uint64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    auto c = static_cast<uint64_t>(count.QuadPart);
    return c / frequency * 1000000000u + c % frequency * 1000000000u / frequency;
}

// A high-resolution timer takes a due time relative to now, or an absolute
// one on the calendar clock, which can be set back or forth; the deadline
// stays on the performance counter and only the last step is relative.
void SleepUntilNs(uint64_t deadline) {
    uint64_t now = MonotonicNs();
    if (deadline <= now) return;
    uint64_t left = deadline - now;
    if (ThisThreadsTimer().Sleep100ns(static_cast<LONGLONG>((left + 99) / 100))) return;
    ::Sleep(static_cast<DWORD>((left + 999999) / 1000000));
}

uint64_t TickMs() { return GetTickCount64(); }

UtcTime NowUtc() {
    SYSTEMTIME t;
    GetSystemTime(&t);
    return UtcTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

}  // namespace vorn::platform
