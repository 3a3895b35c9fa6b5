#include "platform/posix/owner_seats.h"

#include "platform/posix/real_time_deadline.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#if defined(__SANITIZE_THREAD__)
#include <dlfcn.h>
#endif

namespace vorn::platform {

namespace {

// A seat guards no memory (the state lock guards the records), and its holder
// may end without letting go, which the thread sanitizer cannot follow: in its
// builds the seats are taken and left through the C library's own functions,
// out of the sanitizer's view.
#if defined(__SANITIZE_THREAD__)
template <typename Function>
Function FromCLibrary(const char* name) {
    static void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return reinterpret_cast<Function>(dlsym(library, name));
}
int TryLock(pthread_mutex_t* m) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    return real(m);
}
int TimedLock(pthread_mutex_t* m, const timespec* at) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*, const timespec*)>("pthread_mutex_timedlock");
    return real(m, at);
}
int Unlock(pthread_mutex_t* m) {
    static auto real = FromCLibrary<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    return real(m);
}
#else
int TryLock(pthread_mutex_t* m) { return pthread_mutex_trylock(m); }
int TimedLock(pthread_mutex_t* m, const timespec* at) { return pthread_mutex_timedlock(m, at); }
int Unlock(pthread_mutex_t* m) { return pthread_mutex_unlock(m); }
#endif

constexpr std::size_t kSeatsSize = sizeof(pthread_mutex_t) * kOwnerSeatCount;

uint32_t ThisThread() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

bool InitSeat(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
              pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// EBUSY (held elsewhere), EDEADLK (held here), ETIMEDOUT: busy.
Take Settle(OwnerSeats& seats, uint32_t seat, int result) {
    if (result != 0 && result != EOWNERDEAD) return Take::kBusy;
    if (result == EOWNERDEAD) pthread_mutex_consistent(&seats.mutexes[seat]);
    seats.holders[seat].store(ThisThread(), std::memory_order_relaxed);
    return result == 0 ? Take::kTaken : Take::kTakenFromDead;
}

bool HeldHere(OwnerSeats& seats, uint32_t seat) {
    return seats.holders[seat].load(std::memory_order_relaxed) == ThisThread();
}

}  // namespace

Take TryTakeSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    return Settle(seats, seat, TryLock(&seats.mutexes[seat]));
}

Take TakeSeat(OwnerSeats& seats, uint32_t seat, uint32_t timeoutMs) {
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    timespec deadline = posix::RealTimeAfter(timeoutMs);
    int result;
    do {
        result = TimedLock(&seats.mutexes[seat], &deadline);
    } while (result == EINTR);
    return Settle(seats, seat, result);
}

void LeaveSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || !HeldHere(seats, seat)) return;
    seats.holders[seat].store(0, std::memory_order_relaxed);
    Unlock(&seats.mutexes[seat]);
}

bool HoldsSeat(OwnerSeats& seats, uint32_t seat) { return seat < kOwnerSeatCount && HeldHere(seats, seat); }

namespace posix {

OwnerSeats* CreateOwnerSeats(const std::string& shmName, std::string& error) {
    auto* seats = new OwnerSeats;
    if (!CreateShm(shmName, kSeatsSize, seats->mapping, error)) {
        delete seats;
        return nullptr;
    }
    seats->mutexes = static_cast<pthread_mutex_t*>(seats->mapping.address);
    for (uint32_t i = 0; i < kOwnerSeatCount; ++i) {
        if (!InitSeat(&seats->mutexes[i])) {
            error = shmName + " cannot hold robust mutexes";
            CloseOwnerSeats(seats);
            RemoveShm(shmName);
            return nullptr;
        }
    }
    return seats;
}

OwnerSeats* OpenOwnerSeats(const std::string& shmName, std::string& error) {
    auto* seats = new OwnerSeats;
    if (!OpenShm(shmName, kSeatsSize, seats->mapping, error)) {
        delete seats;
        return nullptr;
    }
    seats->mutexes = static_cast<pthread_mutex_t*>(seats->mapping.address);
    return seats;
}

void CloseOwnerSeats(OwnerSeats* seats) {
    if (!seats) return;
    UnmapShm(seats->mapping);
    delete seats;
}

}  // namespace posix
}  // namespace vorn::platform
