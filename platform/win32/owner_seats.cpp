#include "platform/win32/owner_seats.h"

namespace vorn::platform {

namespace {

HANDLE SeatMutex(OwnerSeats& seats, uint32_t seat) {
    HANDLE handle = seats.handles[seat].load(std::memory_order_acquire);
    if (handle) return handle;
    std::lock_guard hold(seats.opening);
    handle = seats.handles[seat].load(std::memory_order_relaxed);
    if (!handle) {
        handle = CreateMutexA(nullptr, FALSE, (seats.namePrefix + std::to_string(seat)).c_str());
        seats.handles[seat].store(handle, std::memory_order_release);
    }
    return handle;
}

bool HeldHere(OwnerSeats& seats, uint32_t seat) {
    return seats.holders[seat].load(std::memory_order_relaxed) == GetCurrentThreadId();
}

Take Wait(OwnerSeats& seats, uint32_t seat, DWORD timeoutMs) {
    if (seat >= kOwnerSeatCount || HeldHere(seats, seat)) return Take::kBusy;
    HANDLE mutex = SeatMutex(seats, seat);
    if (!mutex) return Take::kBusy;
    DWORD result = WaitForSingleObject(mutex, timeoutMs);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return Take::kBusy;
    seats.holders[seat].store(GetCurrentThreadId(), std::memory_order_relaxed);
    return result == WAIT_OBJECT_0 ? Take::kTaken : Take::kTakenFromDead;
}

}  // namespace

Take TryTakeSeat(OwnerSeats& seats, uint32_t seat) { return Wait(seats, seat, 0); }

Take TakeSeat(OwnerSeats& seats, uint32_t seat, uint32_t timeoutMs) { return Wait(seats, seat, timeoutMs); }

void LeaveSeat(OwnerSeats& seats, uint32_t seat) {
    if (seat >= kOwnerSeatCount || !HeldHere(seats, seat)) return;
    seats.holders[seat].store(0, std::memory_order_relaxed);
    ReleaseMutex(seats.handles[seat].load(std::memory_order_relaxed));
}

bool HoldsSeat(OwnerSeats& seats, uint32_t seat) { return seat < kOwnerSeatCount && HeldHere(seats, seat); }

namespace win32 {

OwnerSeats* OpenOwnerSeats(const std::string& namePrefix) {
    auto* seats = new OwnerSeats;
    seats->namePrefix = namePrefix;
    return seats;
}

void CloseOwnerSeats(OwnerSeats* seats) {
    if (!seats) return;
    for (auto& handle : seats->handles) {
        if (HANDLE h = handle.load(std::memory_order_relaxed)) CloseHandle(h);
    }
    delete seats;
}

}  // namespace win32
}  // namespace vorn::platform
