// Machine-wide recursive locks: a robust, process-shared pthread mutex that
// lives in a shared-memory object of the lock's name.
#ifndef VORN_PLATFORM_POSIX_NAMED_LOCK_H
#define VORN_PLATFORM_POSIX_NAMED_LOCK_H

#include <string>

#include "os/posix/robust_mutex_object.h"
#include "platform/platform.h"
#include "platform/posix/shm_object.h"

namespace vorn::platform {

struct NamedLock {
    os::posix::RobustMutexObject object;  // one mutex
};

namespace posix {

// Creates the lock's object afresh (the caller has removed any stale one).
// Null, with the reason in `error`, on failure.
NamedLock* CreateNamedLock(const std::string& shmName, std::string& error);
NamedLock* OpenNamedLock(const std::string& shmName, std::string& error);
void CloseNamedLock(NamedLock* lock);

}  // namespace posix
}  // namespace vorn::platform

#endif
