// Owner seats on POSIX: kOwnerSeatCount robust process-shared mutexes in one
// shared-memory object. A robust mutex whose holder thread ends (or whose
// process is killed) is handed to the next taker with EOWNERDEAD.
#ifndef VORN_PLATFORM_POSIX_OWNER_SEATS_H
#define VORN_PLATFORM_POSIX_OWNER_SEATS_H

#include <atomic>
#include <string>

#include "os/posix/robust_mutex_object.h"
#include "platform/platform.h"

namespace vorn::platform {

struct OwnerSeats {
    os::posix::RobustMutexObject object;  // a mutex per seat
    // The thread of this process that holds each seat (its kernel id), 0 if none.
    std::atomic<uint32_t> holders[kOwnerSeatCount] = {};
};

namespace posix {

constexpr const char* kOwnerSeatsName = "VORN_Owner_Seats";

// Creates the seats' object afresh (the caller has removed any stale one), or
// opens this user's; null with the reason in `error`.
OwnerSeats* CreateOwnerSeats(const std::string& shmName, std::string& error);
OwnerSeats* OpenOwnerSeats(const std::string& shmName, std::string& error);
void CloseOwnerSeats(OwnerSeats* seats);

}  // namespace posix
}  // namespace vorn::platform

#endif
