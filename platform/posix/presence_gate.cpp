/*
 * Settles who is first in and last out by locking single bytes of one object. Attaching runs
 * Enter, Alone, MarkPresent, Leave; detaching runs EnterAgain, MarkAbsent, Alone, perhaps
 * RemoveName, then Close. All locks belong to the open description behind fd_, so it must stay
 * open while the process is attached.
 */
#include "platform/posix/presence_gate.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vorn::platform::posix {

namespace {

constexpr off_t kGateByte = 0;
constexpr off_t kPresenceByte = 1;

bool LockByte(int fd, short type, off_t byte, bool wait) {
    // Zeroed because open-file-description locks require l_pid to be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    int result;
    do {
        result = fcntl(fd, command, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// The object we locked is still the one the name points at.
bool StillNamed(int fd, const std::string& name) {
    int current = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (current < 0) return false;
    struct stat a {}, b {};
    // While this process waited, the last user may have unlinked the object and another created a
    // new one under the name. The inodes then differ, and a lock on the old object would exclude
    // nobody.
    bool same = fstat(fd, &a) == 0 && fstat(current, &b) == 0 && a.st_ino == b.st_ino &&
                a.st_dev == b.st_dev;
    close(current);
    return same;
}

}  // namespace

bool PresenceGate::Enter(const std::string& shmName) {
    name_ = shmName;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fd_ = shm_open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return false;
        if (LockByte(fd_, F_WRLCK, kGateByte, true) && StillNamed(fd_, name_)) return true;
        close(fd_);
        fd_ = -1;
    }
    return false;
}

void PresenceGate::EnterAgain() { LockByte(fd_, F_WRLCK, kGateByte, true); }

bool PresenceGate::Alone() {
    // An exclusive lock fails while any other process holds its shared one.
    if (!LockByte(fd_, F_WRLCK, kPresenceByte, false)) return false;
    // Also drops a shared lock of our own, so call this only while not marked present.
    LockByte(fd_, F_UNLCK, kPresenceByte, false);
    return true;
}

bool PresenceGate::MarkPresent() { return LockByte(fd_, F_RDLCK, kPresenceByte, false); }

void PresenceGate::MarkAbsent() { LockByte(fd_, F_UNLCK, kPresenceByte, false); }

void PresenceGate::Leave() { LockByte(fd_, F_UNLCK, kGateByte, false); }

void PresenceGate::RemoveName() { shm_unlink(name_.c_str()); }

void PresenceGate::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace vorn::platform::posix
