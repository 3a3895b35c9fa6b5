#include "platform/posix/owner_seats.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

#include "os/posix/robust_mutex.h"
#include "platform/os_take.h"

namespace vorn::platform {

namespace {

using os::posix::Sanitizer;

// A seat guards no memory (the state lock guards the records), and its holder
// may end without letting go, which the thread sanitizer cannot follow.
constexpr Sanitizer kSeatSanitizer = Sanitizer::kBlind;

uint32_t ThisThread() { return static_cast<uint32_t>(syscall(SYS_gettid)); }

pthread_mutex_t& MutexOf(OwnerSeats& seats, uint32_t seat) { return seats.object.mutexes[seat]; }

// An error-checking mutex held here is busy as well.
Take Settle(OwnerSeats& seats, uint32_t seat, os::MutexTake result) {
    Take take = TakeOf(result);
    if (Got(take)) seats.holders[seat].store(ThisThread(), std::memory_order_relaxed);
    return take;
}

bool HeldHere(OwnerSeats& seats, uint32_t seat) {
    return seats.holders[seat].load(std::memory_order_relaxed) == ThisThread();
}

}  // namespace

Take TryTakeSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    return Settle(seats, seat, os::posix::TryLockRobust(MutexOf(seats, seat), kSeatSanitizer));
}

Take TakeSeat(OwnerSeats& seats, uint32_t seat, uint32_t timeoutMs) {
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    return Settle(seats, seat, os::posix::LockRobustWithin(MutexOf(seats, seat), timeoutMs, kSeatSanitizer));
}

void LeaveSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || !HeldHere(seats, seat)) return;
    seats.holders[seat].store(0, std::memory_order_relaxed);
    os::posix::UnlockRobust(MutexOf(seats, seat), kSeatSanitizer);
}

bool HoldsSeat(OwnerSeats& seats, uint32_t seat) { return seat < kOwnerSeatCount && HeldHere(seats, seat); }

namespace posix {

OwnerSeats* CreateOwnerSeats(const std::string& shmName, std::string& error) {
    auto seats = std::make_unique<OwnerSeats>();
    bool made = os::posix::CreateRobustMutexObject(shmName, kOwnerSeatCount, PTHREAD_MUTEX_ERRORCHECK, seats->object,
                                                   error);
    return made ? seats.release() : nullptr;
}

OwnerSeats* OpenOwnerSeats(const std::string& shmName, std::string& error) {
    auto seats = std::make_unique<OwnerSeats>();
    return os::posix::OpenRobustMutexObject(shmName, kOwnerSeatCount, seats->object, error) ? seats.release() : nullptr;
}

void CloseOwnerSeats(OwnerSeats* seats) {
    if (!seats) return;
    os::posix::CloseRobustMutexObject(seats->object);
    delete seats;
}

}  // namespace posix
}  // namespace vorn::platform
