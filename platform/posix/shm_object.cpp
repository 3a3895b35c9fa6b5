/*
 * Wraps the life of POSIX shared-memory objects: create, open, map, unmap, remove. Creation
 * withdraws the name again if a later step fails, so no half-made object stays behind. Removing a
 * name leaves existing mappings usable until they are unmapped.
 */
#include "platform/posix/shm_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform::posix {

namespace {

bool MapDescriptor(int fd, std::size_t length, ShmMapping& out) {
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // Closed on success and failure alike, so callers must not close it again; a mapping does not
    // need its descriptor.
    close(fd);
    if (address == MAP_FAILED) return false;
    out.address = address;
    out.length = length;
    return true;
}

}  // namespace

std::string ShmName(const char* prefix, const char* name) {
    // A null prefix counts as empty: "t1_" and "lock" give "/t1_lock", null and "lock" give
    // "/lock".
    return std::string("/") + (prefix ? prefix : "") + name;
}

bool CreateShm(const std::string& name, std::size_t length, ShmMapping& out) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A new object has length 0, and touching pages beyond its end would raise SIGBUS.
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
        close(fd);
        shm_unlink(name.c_str());
        return false;
    }
    if (!MapDescriptor(fd, length, out)) {
        shm_unlink(name.c_str());
        return false;
    }
    return true;
}

bool OpenShm(const std::string& name, std::size_t length, ShmMapping& out) {
    int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat info {};
    // An object shorter than the caller expects is refused for the same reason.
    if (fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) < length) {
        close(fd);
        return false;
    }
    return MapDescriptor(fd, length, out);
}

void UnmapShm(ShmMapping& mapping) {
    if (mapping.address) munmap(mapping.address, mapping.length);
    // Cleared so that a second call does nothing.
    mapping = {};
}

void RemoveShm(const std::string& name) { shm_unlink(name.c_str()); }

}  // namespace vorn::platform::posix
