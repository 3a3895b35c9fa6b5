#include "platform/posix/presence_gate.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "os/posix/owned_object.h"

namespace vorn::platform::posix {

namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kGateByte = 0;
constexpr off_t kPresenceByte = 1;
// Attach and detach hold the gate for a few system calls; far longer means
// its holder is stuck, and the load gives up rather than hang.
constexpr int kGatePatienceSeconds = 10;
constexpr auto kGatePatience = std::chrono::seconds(kGatePatienceSeconds);
constexpr auto kLongestPause = std::chrono::milliseconds(10);

bool LockByte(int fd, short type, off_t byte) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    int result;
    do {
        result = fcntl(fd, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// The kernel has no timed wait for these locks: ask again, less often as it goes on.
bool LockByteWithin(int fd, short type, off_t byte, Clock::duration patience) {
    auto deadline = Clock::now() + patience;
    auto pause = std::chrono::microseconds(50);
    while (!LockByte(fd, type, byte)) {
        if ((errno != EAGAIN && errno != EACCES) || Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, kLongestPause);
    }
    return true;
}

// The object we locked is still the one the name points at.
bool StillNamed(int fd, const std::string& name) {
    int current = shm_open(name.c_str(), O_RDONLY | os::posix::kOwnedOpenFlags, 0);
    if (current < 0) return false;
    struct stat a {
    }, b{};
    bool same = fstat(fd, &a) == 0 && fstat(current, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    close(current);
    return same;
}

}  // namespace

int PresenceGate::OpenOrCreate(std::string& error) {
    int fd = os::posix::CreateOwnedShm(name_, error);
    if (fd >= 0 || errno != EEXIST) return fd;
    error.clear();
    return os::posix::OpenOwnedShm(name_, 0, error);  // the presence object holds no bytes
}

bool PresenceGate::Enter(const std::string& shmName, std::string& error) {
    name_ = shmName;
    auto deadline = Clock::now() + kGatePatience;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fd_ = OpenOrCreate(error);
        if (fd_ < 0) {
            if (error.empty()) continue;  // removed by its last process just now
            return false;
        }
        if (!LockByteWithin(fd_, F_WRLCK, kGateByte, deadline - Clock::now())) {
            error = "the gate of " + name_ + " stayed locked by another process for " +
                    std::to_string(kGatePatienceSeconds) + " s";
            Close();
            return false;
        }
        if (StillNamed(fd_, name_)) return true;
        Close();
    }
    error = name_ + " keeps being replaced";
    return false;
}

bool PresenceGate::EnterAgain() { return LockByteWithin(fd_, F_WRLCK, kGateByte, kGatePatience); }

bool PresenceGate::Alone() {
    if (!LockByte(fd_, F_WRLCK, kPresenceByte)) return false;
    LockByte(fd_, F_UNLCK, kPresenceByte);
    return true;
}

bool PresenceGate::MarkPresent() { return LockByte(fd_, F_RDLCK, kPresenceByte); }

void PresenceGate::MarkAbsent() { LockByte(fd_, F_UNLCK, kPresenceByte); }

void PresenceGate::Leave() { LockByte(fd_, F_UNLCK, kGateByte); }

void PresenceGate::RemoveName() { shm_unlink(name_.c_str()); }

void PresenceGate::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace vorn::platform::posix
