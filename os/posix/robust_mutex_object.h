// Robust process-shared mutexes that live in a checked shared-memory object of
// their own name (os/posix/owned_object.h), mapped whole.
#ifndef VORN_OS_POSIX_ROBUST_MUTEX_OBJECT_H
#define VORN_OS_POSIX_ROBUST_MUTEX_OBJECT_H

#include <pthread.h>

#include <cstdint>
#include <string>

#include "os/posix/shm_object.h"

namespace vorn::os::posix {

struct RobustMutexObject {
    ShmMapping mapping;
    pthread_mutex_t* mutexes = nullptr;  // in the mapping
};

// Creates `shmName` afresh (the caller has removed any stale one) holding
// `count` robust mutexes of `type` (see InitRobustMutex). False, with the
// reason in `error`, on failure; nothing is left under the name then.
bool CreateRobustMutexObject(const std::string& shmName, uint32_t count, int type, RobustMutexObject& out,
                             std::string& error);
// Maps this user's object of `count` mutexes.
bool OpenRobustMutexObject(const std::string& shmName, uint32_t count, RobustMutexObject& out, std::string& error);
void CloseRobustMutexObject(RobustMutexObject& object);

}  // namespace vorn::os::posix

#endif
