#include "os/posix/owned_object.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vorn::os::posix {

namespace {

constexpr mode_t kOwnerOnly = 0600;

int OpenName(Where where, const std::string& name, int flags, mode_t mode) {
    if (where == Where::kSharedMemory) return shm_open(name.c_str(), flags, mode);
    return open(name.c_str(), flags, mode);
}

std::string OpenFailure(const std::string& name, const char* verb, int error) {
    if (error == ELOOP) return name + " is a symbolic link";
    return name + " cannot be " + verb + ": " + std::strerror(error);
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string UserText(uid_t user) { return "user " + std::to_string(user); }

std::string OwnerFault(const std::string& name, const struct stat& info, Wording wording) {
    if (info.st_uid == geteuid()) return {};
    std::string self = std::to_string(geteuid());
    if (wording == Wording::kLibrary) self = "(" + self + ")";
    return name + " belongs to " + UserText(info.st_uid) + ", not to this user " + self;
}

// Empty when the object is one this process could have made itself.
std::string Fault(const std::string& name, const struct stat& info, off_t size, Wording wording) {
    if (!S_ISREG(info.st_mode)) {
        return name + (wording == Wording::kLibrary ? " is not a shared-memory object" : " is not a regular file");
    }
    std::string fault = OwnerFault(name, info, wording);
    if (!fault.empty()) return fault;
    if ((info.st_mode & 07777) != kOwnerOnly) return name + " has mode " + ModeText(info.st_mode) + ", not 0600";
    if (size != kAnySize && info.st_size != size) {
        return name + " is " + std::to_string(info.st_size) + " bytes long, not " + std::to_string(size);
    }
    return {};
}

}  // namespace

std::string UserSuffix() { return "." + std::to_string(geteuid()); }

int CreateOwned(Where where, const std::string& name, std::string& error) {
    int fd = OpenName(where, name, O_RDWR | O_CREAT | O_EXCL | kOwnedOpenFlags, kOwnerOnly);
    if (fd < 0) {
        int cause = errno;
        error = OpenFailure(name, "created", cause);
        errno = cause;
        return -1;
    }
    fchmod(fd, kOwnerOnly);  // the umask may have taken bits away
    return fd;
}

int OpenOwned(Where where, const std::string& name, off_t size, Wording wording, std::string& error) {
    int fd = OpenName(where, name, O_RDWR | kOwnedOpenFlags, 0);
    if (fd < 0) {
        int cause = errno;
        if (cause != ENOENT) error = OpenFailure(name, "opened", cause);
        errno = cause;
        return -1;
    }
    struct stat info {};
    error = fstat(fd, &info) == 0 ? Fault(name, info, size, wording) : OpenFailure(name, "examined", errno);
    if (!error.empty()) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int OpenOrCreateOwnedFile(const std::string& path, Wording wording, std::string& error) {
    int fd = CreateOwned(Where::kFileSystem, path, error);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
        error = OpenFailure(path, "opened", errno);
        return -1;
    }
    error.clear();
    fd = OpenOwned(Where::kFileSystem, path, kAnySize, wording, error);
    if (fd < 0 && error.empty()) error = OpenFailure(path, "opened", errno);  // removed since
    return fd;
}

bool RemoveStaleShm(const std::string& shmName, std::string& error) {
    int fd = shm_open(shmName.c_str(), O_RDONLY | kOwnedOpenFlags, 0);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        error = OpenFailure(shmName, "opened", errno);
        return false;
    }
    struct stat info {};
    error = fstat(fd, &info) == 0 ? OwnerFault(shmName, info, Wording::kLibrary) : OpenFailure(shmName, "examined", errno);
    close(fd);
    if (!error.empty()) return false;
    shm_unlink(shmName.c_str());
    return true;
}

std::string FolderFault(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return {};  // opening the file will tell
    if (info.st_uid != geteuid() && info.st_uid != 0)
        return "folder " + folder + " belongs to " + UserText(info.st_uid);
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return "folder " + folder + " is writable by every user";
    }
    return {};
}

}  // namespace vorn::os::posix
