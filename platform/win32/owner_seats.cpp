/*
 * Takes and leaves seats for the calling thread, pairing each seat's mutex with its holder's
 * thread id. Wait takes the mutex, then records the id; LeaveSeat undoes both in reverse. Only the
 * thread that took a seat can leave it.
 */
#include "platform/win32/owner_seats.h"

#include "os/win32/named_mutex.h"
#include "platform/os_take.h"

namespace vorn::platform {

namespace {

bool HeldHere(OwnerSeats& seats, uint32_t seat) {
    // Relaxed is enough: a thread looks only for its own id, which no other running thread stores.
    return seats.holders[seat].load(std::memory_order_relaxed) == GetCurrentThreadId();
}

Take Wait(OwnerSeats& seats, uint32_t seat, DWORD timeoutMs) {
    // The range test comes first because HeldHere indexes the array unchecked.
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    Take take = TakeOf(os::win32::TakeOfWait(WaitForSingleObject(seats.handles[seat], timeoutMs)));
    if (Got(take)) seats.holders[seat].store(GetCurrentThreadId(), std::memory_order_relaxed);
    return take;
}

}  // namespace

Take TryTakeSeat(OwnerSeats& seats, uint32_t seat) { return Wait(seats, seat, 0); }

Take TakeSeat(OwnerSeats& seats, uint32_t seat, uint32_t timeoutMs) { return Wait(seats, seat, timeoutMs); }

void LeaveSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || !HeldHere(seats, seat)) return;
    // Cleared before the release: afterwards another thread here could take the seat and have its
    // id overwritten with 0.
    seats.holders[seat].store(0, std::memory_order_relaxed);
    ReleaseMutex(seats.handles[seat]);
}

bool HoldsSeat(OwnerSeats& seats, uint32_t seat) { return seat < kOwnerSeatCount && HeldHere(seats, seat); }

namespace win32 {

OwnerSeats* OpenOwnerSeats(const std::string& namePrefix, std::string& error) {
    auto* seats = new OwnerSeats;
    for (uint32_t seat = 0; seat < kOwnerSeatCount; ++seat) {
        seats->handles[seat] = os::win32::OpenOwnedMutex(namePrefix + std::to_string(seat), error);
        if (!seats->handles[seat]) {
            // Seats not yet reached are still null, and closing skips them.
            CloseOwnerSeats(seats);
            return nullptr;
        }
    }
    return seats;
}

void CloseOwnerSeats(OwnerSeats* seats) {
    if (!seats) return;
    for (HANDLE handle : seats->handles) {
        if (handle) CloseHandle(handle);
    }
    delete seats;
}

}  // namespace win32
}  // namespace vorn::platform
