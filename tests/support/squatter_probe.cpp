// The probe group that plays another user (or this one) who gets at a game's
// objects first, in core_probe:
//   core_probe squat UID|- GID|- ACTION ARGS... [ACTION ARGS...]
// See tests/support/second_user.h for the actions.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/probe.h"

namespace {

using vorn::test::Say;

int Fail(const std::string& what) {
    std::printf("failed: %s: %s\n", what.c_str(), std::strerror(errno));
    std::fflush(stdout);
    return 1;
}

bool BecomeUser(const char* uid, const char* gid) {
    // A "-" for the uid keeps the current user, and the gid is then not looked at.
    if (std::string(uid) == "-") return true;
    // Groups and gid change first: once setuid has given up root, the process may no longer change
    // them.
    return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(std::atoi(gid))) == 0 &&
           setuid(static_cast<uid_t>(std::atoi(uid))) == 0;
}

bool Create(const char* path, const char* mode, const char* size, const char* fill) {
    auto bits = static_cast<mode_t>(std::strtoul(mode, nullptr, 8));
    // O_EXCL makes an existing path a failure, so success means that this probe created the file.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL, bits);
    if (fd < 0) return false;
    std::string bytes(std::strtoul(size, nullptr, 0), static_cast<char>(std::strtoul(fill, nullptr, 0)));
    // The umask cuts the mode given to open: 0666 under umask 022 would end as 0644. fchmod sets
    // the bits in full.
    bool ok = fchmod(fd, bits) == 0 &&
              (bytes.empty() || write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
    return ok;
}

// Leaves the descriptor open: the lock lasts while it is.
bool Lock(const char* path, const char* byte, const char* kind) {
    int fd = open(path, O_RDWR);
    if (fd < 0) return false;
    // The empty braces also zero l_pid, which F_OFD_SETLK demands.
    struct flock lock {};
    lock.l_type = std::string(kind) == "w" ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = std::atoi(byte);
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

int SquatterProbe(int argc, char** argv) {
    if (argc < 3 || !BecomeUser(argv[1], argv[2])) return Fail("cannot become the user");
    bool holding = false;
    for (int i = 3; i < argc;) {
        std::string action = argv[i];
        // True when `count` arguments follow the action: with argc 8 and i 3, create's four fit,
        // as 3 + 4 < 8. An action short of arguments ends in the last branch as unknown.
        auto has = [&](int count) { return i + count < argc; };
        if (action == "create" && has(4)) {
            if (!Create(argv[i + 1], argv[i + 2], argv[i + 3], argv[i + 4]))
                return Fail("create " + std::string(argv[i + 1]));
            i += 5;
        } else if (action == "symlink" && has(2)) {
            // The action names the link first and its target second; symlink() takes them the
            // other way round.
            if (symlink(argv[i + 2], argv[i + 1]) != 0) return Fail("symlink " + std::string(argv[i + 1]));
            i += 3;
        } else if (action == "lock" && has(3)) {
            if (!Lock(argv[i + 1], argv[i + 2], argv[i + 3])) return Fail("lock " + std::string(argv[i + 1]));
            holding = true;
            i += 4;
        } else {
            errno = EINVAL;
            return Fail("unknown action " + action);
        }
    }
    Say("ready");
    // Files and links stay after the process ends, but a lock goes with its descriptor, so only a
    // probe that holds one has to stay.
    if (holding) vorn::test::WaitUntilAskedToLeave();
    return 0;
}

const vorn::test::ProbeGroupRegistration squatGroup{"squat", SquatterProbe};

}  // namespace
