// Owner seats on Windows: one named mutex per seat, opened at its first use.
// A mutex whose holder thread ends without releasing it is abandoned, and the
// next wait on it returns WAIT_ABANDONED.
#ifndef VORN_PLATFORM_WIN32_OWNER_SEATS_H
#define VORN_PLATFORM_WIN32_OWNER_SEATS_H

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace vorn::platform {

struct OwnerSeats {
    std::string namePrefix;  // the seat number follows
    std::mutex opening;
    std::atomic<HANDLE> handles[kOwnerSeatCount] = {};
    // The thread of this process that holds each seat, 0 if none: the system's
    // mutexes are re-entrant, seats are not.
    std::atomic<DWORD> holders[kOwnerSeatCount] = {};
};

namespace win32 {

OwnerSeats* OpenOwnerSeats(const std::string& namePrefix);
void CloseOwnerSeats(OwnerSeats* seats);

}  // namespace win32
}  // namespace vorn::platform

#endif
