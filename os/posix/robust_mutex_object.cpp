/*
 * Lays an array of robust mutexes over one shared-memory mapping: the creator initialises every
 * mutex, while an opener only maps the array and uses it as it stands.
 */
#include "os/posix/robust_mutex_object.h"

#include "os/posix/robust_mutex.h"

namespace vorn::os::posix {

namespace {

std::size_t SizeOf(uint32_t count) { return sizeof(pthread_mutex_t) * count; }

bool InitAll(RobustMutexObject& object, uint32_t count, int type) {
    for (uint32_t i = 0; i < count; ++i) {
        if (!InitRobustMutex(object.mutexes[i], type)) return false;
    }
    return true;
}

}  // namespace

bool CreateRobustMutexObject(const std::string& shmName, uint32_t count, int type, RobustMutexObject& out,
                             std::string& error) {
    if (!CreateShm(shmName, SizeOf(count), out.mapping, error)) return false;
    out.mutexes = static_cast<pthread_mutex_t*>(out.mapping.address);
    if (InitAll(out, count, type)) return true;
    error = shmName + " cannot hold robust mutexes";
    // Unmapping ends only this process's view, so the name is removed as well; left behind, it
    // would make the next create fail.
    CloseRobustMutexObject(out);
    RemoveShm(shmName);
    return false;
}

bool OpenRobustMutexObject(const std::string& shmName, uint32_t count, RobustMutexObject& out, std::string& error) {
    // The object must be exactly this long, so a count other than the creator's is refused.
    if (!OpenShm(shmName, SizeOf(count), out.mapping, error)) return false;
    out.mutexes = static_cast<pthread_mutex_t*>(out.mapping.address);
    return true;
}

void CloseRobustMutexObject(RobustMutexObject& object) {
    UnmapShm(object.mapping);
    object.mutexes = nullptr;
}

}  // namespace vorn::os::posix
