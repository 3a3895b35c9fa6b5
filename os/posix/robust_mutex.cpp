#include "os/posix/robust_mutex.h"

#include <cerrno>
#include <ctime>

#include "os/posix/real_time_deadline.h"

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

namespace vorn::os::posix {

namespace {

// In the thread sanitizer's builds a mutex it is blind to is taken and left
// through the C library's own functions, out of its view.
#if defined(__SANITIZE_THREAD__)
template <typename Function>
Function FromCLibrary(const char* name) {
    static void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return reinterpret_cast<Function>(dlsym(library, name));
}
int TryLock(pthread_mutex_t* m, Sanitizer sanitizer) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    return sanitizer == Sanitizer::kBlind ? real(m) : pthread_mutex_trylock(m);
}
int TimedLock(pthread_mutex_t* m, const timespec* at, Sanitizer sanitizer) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*, const timespec*)>("pthread_mutex_timedlock");
    return sanitizer == Sanitizer::kBlind ? real(m, at) : pthread_mutex_timedlock(m, at);
}
int Unlock(pthread_mutex_t* m, Sanitizer sanitizer) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    return sanitizer == Sanitizer::kBlind ? real(m) : pthread_mutex_unlock(m);
}
#else
int TryLock(pthread_mutex_t* m, Sanitizer) { return pthread_mutex_trylock(m); }
int TimedLock(pthread_mutex_t* m, const timespec* at, Sanitizer) { return pthread_mutex_timedlock(m, at); }
int Unlock(pthread_mutex_t* m, Sanitizer) { return pthread_mutex_unlock(m); }
#endif

// EBUSY (held elsewhere), EDEADLK (an error-checking mutex held here),
// ETIMEDOUT: busy. A mutex left by a holder that died is ours now; it is made
// usable again.
MutexTake TakeOf(pthread_mutex_t& mutex, int result) {
    if (result == 0) return MutexTake::kTaken;
    if (result == ENOTRECOVERABLE) return MutexTake::kBroken;
    if (result != EOWNERDEAD) return MutexTake::kBusy;
    pthread_mutex_consistent(&mutex);
    return MutexTake::kTakenFromDead;
}

MutexTake TimedLockWithin(pthread_mutex_t& mutex, uint32_t timeoutMs, Sanitizer sanitizer) {
    timespec deadline = RealTimeAfter(timeoutMs);
    int result;
    do {
        result = TimedLock(&mutex, &deadline, sanitizer);
    } while (result == EINTR);
    return TakeOf(mutex, result);
}

#if defined(__SANITIZE_THREAD__)
uint64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}
#endif

}  // namespace

bool InitRobustMutex(pthread_mutex_t& mutex, int type) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, type) == 0 && pthread_mutex_init(&mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

MutexTake LockRobust(pthread_mutex_t& mutex) { return TakeOf(mutex, pthread_mutex_lock(&mutex)); }

MutexTake TryLockRobust(pthread_mutex_t& mutex, Sanitizer sanitizer) {
    return TakeOf(mutex, TryLock(&mutex, sanitizer));
}

// The thread sanitizer's timed lock does not take a mutex that it returns with
// EOWNERDEAD as held (its plain and try locks do): in its builds a wait it
// follows is made of tries.
MutexTake LockRobustWithin(pthread_mutex_t& mutex, uint32_t timeoutMs, Sanitizer sanitizer) {
#if defined(__SANITIZE_THREAD__)
    if (sanitizer == Sanitizer::kFollows) {
        const uint64_t deadline = NowNs() + uint64_t{timeoutMs} * 1000000u;
        const timespec pause{0, 200000};
        for (;;) {
            MutexTake take = TryLockRobust(mutex);
            if (Got(take) || NowNs() >= deadline) return take;
            nanosleep(&pause, nullptr);
        }
    }
#endif
    return TimedLockWithin(mutex, timeoutMs, sanitizer);
}

void UnlockRobust(pthread_mutex_t& mutex, Sanitizer sanitizer) { Unlock(&mutex, sanitizer); }

}  // namespace vorn::os::posix
