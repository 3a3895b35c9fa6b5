/*
 * Gets a checked descriptor, maps the object shared and writable, and closes the descriptor, which
 * the mapping outlives. A name just created is removed again if sizing or mapping fails; a failed
 * open leaves it in place.
 */
#include "os/posix/shm_object.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/posix/owned_object.h"

namespace vorn::os::posix {

namespace {

bool MapDescriptor(int fd, std::size_t length, ShmMapping& out) {
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    int cause = errno;
    close(fd);
    errno = cause;  // the mapping's reason, for the caller's line
    if (address == MAP_FAILED) return false;
    out.address = address;
    out.length = length;
    return true;
}

}  // namespace

std::string ShmName(const char* prefix, const char* name) {
    // A null prefix counts as empty: name "lamps" for user 1000 gives "/lamps.1000".
    return std::string("/") + (prefix ? prefix : "") + name + UserSuffix();
}

bool CreateShm(const std::string& name, std::size_t length, ShmMapping& out, std::string& error) {
    int fd = CreateOwnedShm(name, error);
    if (fd < 0) return false;
    // A new object has length 0, and touching a mapping past the object's end raises SIGBUS, so it
    // is sized first.
    if (ftruncate(fd, static_cast<off_t>(length)) != 0) {
        error = name + " cannot be sized: " + std::strerror(errno);
        close(fd);
    } else if (!MapDescriptor(fd, length, out)) {
        error = name + " cannot be mapped: " + std::strerror(errno);
    } else {
        return true;
    }
    shm_unlink(name.c_str());
    return false;
}

bool OpenShm(const std::string& name, std::size_t length, ShmMapping& out, std::string& error) {
    int fd = OpenOwnedShm(name, static_cast<off_t>(length), error);
    if (fd < 0) {
        // A missing name is reported without a reason, so `error` must come in empty for this line
        // to supply one.
        if (error.empty()) error = name + " is missing";
        return false;
    }
    if (!MapDescriptor(fd, length, out)) {
        error = name + " cannot be mapped: " + std::strerror(errno);
        return false;
    }
    return true;
}

void UnmapShm(ShmMapping& mapping) {
    if (mapping.address) munmap(mapping.address, mapping.length);
    // Cleared, so that a second unmap does nothing.
    mapping = {};
}

void RemoveShm(const std::string& name) { shm_unlink(name.c_str()); }

}  // namespace vorn::os::posix
