#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/platform.h"

namespace vorn::platform {

namespace {

// A file of this user that others may read (left so by an older version, or
// made under a lax umask elsewhere) is closed to them before it gets a line.
void KeepOwnerOnly(int fd) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
        fchmod(fd, 0600);
    }
}

int OpenForAppend(const char* path) {
    // O_NONBLOCK: opening a FIFO without a reader fails at once instead of waiting.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd >= 0) KeepOwnerOnly(fd);
    return fd;
}

bool Full(int fd, const FileRotation& rotation) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) >= rotation.limit;
}

// A full file goes to the backup; the descriptor is then that of a new file.
int RotateIfFull(int fd, const char* path, const FileRotation& rotation) {
    if (!Full(fd, rotation) || std::rename(path, rotation.backupPath) != 0) return fd;
    close(fd);
    return OpenForAppend(path);
}

bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool AppendToFile(const char* path, const char* data, std::size_t length, const FileRotation* rotation) {
    int fd = OpenForAppend(path);
    if (fd >= 0 && rotation) fd = RotateIfFull(fd, path, *rotation);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, data, length);
    close(fd);
    return ok;
}

}  // namespace vorn::platform
