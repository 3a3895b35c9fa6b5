// Owner seats on Windows: one named mutex per seat, all opened at attach, so
// that one another account made first refuses the attach like the locks.
// A mutex whose holder thread ends without releasing it is abandoned, and the
// next wait on it returns WAIT_ABANDONED.
#ifndef VORN_PLATFORM_WIN32_OWNER_SEATS_H
#define VORN_PLATFORM_WIN32_OWNER_SEATS_H

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/platform.h"

namespace vorn::platform {

struct OwnerSeats {
    HANDLE handles[kOwnerSeatCount] = {};  // named the prefix and the seat number
    // The thread of this process that holds each seat, 0 if none: the system's
    // mutexes are re-entrant, seats are not.
    std::atomic<DWORD> holders[kOwnerSeatCount] = {};
};

namespace win32 {

// Null, with the reason in `error`, when a seat cannot be had or is another account's.
OwnerSeats* OpenOwnerSeats(const std::string& namePrefix, std::string& error);
void CloseOwnerSeats(OwnerSeats* seats);

}  // namespace win32
}  // namespace vorn::platform

#endif
