#include "platform/posix/owned_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn::platform::posix {

namespace {

constexpr mode_t kOwnerOnly = 0600;
// O_NONBLOCK: a FIFO planted under the name never blocks the open.
constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::string OpenFailure(const std::string& name, const char* verb, int error) {
    if (error == ELOOP) return name + " is a symbolic link";
    return name + " cannot be " + verb + ": " + std::strerror(error);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string OwnerFault(const std::string& name, const struct stat& info) {
    if (info.st_uid == geteuid()) return {};
    return name + " belongs to user " + std::to_string(info.st_uid) + ", not to this user (" +
           std::to_string(geteuid()) + ")";
}

// Empty when the object is one this process could have made itself.
std::string Fault(const std::string& name, const struct stat& info, off_t size) {
    if (!S_ISREG(info.st_mode)) return name + " is not a shared-memory object";
    std::string fault = OwnerFault(name, info);
    if (!fault.empty()) return fault;
    if ((info.st_mode & 07777) != kOwnerOnly) return name + " has mode " + ModeText(info.st_mode) + ", not 0600";
    if (info.st_size != size) {
        return name + " is " + std::to_string(info.st_size) + " bytes long, not " + std::to_string(size);
    }
    return {};
}

}  // namespace

std::string UserSuffix() { return "." + std::to_string(geteuid()); }

int CreateOwnedShm(const std::string& shmName, std::string& error) {
    int fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, kOwnerOnly);
    if (fd < 0) {
        int cause = errno;
        error = OpenFailure(shmName, "created", cause);
        errno = cause;
        return -1;
    }
    fchmod(fd, kOwnerOnly);  // the umask may have taken bits away
    return fd;
}

int OpenOwnedShm(const std::string& shmName, off_t size, std::string& error) {
    int fd = shm_open(shmName.c_str(), O_RDWR | kOpenFlags, 0);
    if (fd < 0) {
        int cause = errno;
        if (cause != ENOENT) error = OpenFailure(shmName, "opened", cause);
        errno = cause;
        return -1;
    }
    struct stat info {};
    error = fstat(fd, &info) == 0 ? Fault(shmName, info, size) : OpenFailure(shmName, "examined", errno);
    if (!error.empty()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool RemoveStaleShm(const std::string& shmName, std::string& error) {
    int fd = shm_open(shmName.c_str(), O_RDONLY | kOpenFlags, 0);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = OpenFailure(shmName, "opened", errno);
        return false;
    }
    struct stat info {};
    error = fstat(fd, &info) == 0 ? OwnerFault(shmName, info) : OpenFailure(shmName, "examined", errno);
    close(fd);
    if (!error.empty()) return false;
    shm_unlink(shmName.c_str());
    return true;
}

}  // namespace vorn::platform::posix
