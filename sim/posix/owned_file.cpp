/*
 * Words the reasons for refusing a board file or its folder; an empty string from either check
 * means no objection.
 */
#include "sim/posix/owned_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qmxsim {

namespace {

std::string OwnerText(uid_t owner) { return "user " + std::to_string(owner); }

}  // namespace

std::string UserSuffix() { return "." + std::to_string(geteuid()); }

// Examines the open descriptor, not the path, so the answer holds for the very file in use even if
// the name is replaced meanwhile.
std::string OwnershipFault(int fd, const std::string& name) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return name + " cannot be examined: " + std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return name + " is not a regular file";
    if (info.st_uid != geteuid()) {
        return name + " belongs to " + OwnerText(info.st_uid) + ", not to this " + OwnerText(geteuid());
    }
    // The mask takes in the setuid, setgid and sticky bits, so 04600 is refused too.
    if ((info.st_mode & 07777) != 0600) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return name + " has mode " + mode + ", not 0600";
    }
    return {};
}

std::string FolderFault(const std::string& folder) {
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return {};  // opening the file will tell
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        return "folder " + folder + " belongs to " + OwnerText(info.st_uid);
    }
    // Mode 1777, as on /tmp, passes and 0777 does not: the sticky bit keeps other users from
    // renaming or deleting our files.
    if ((info.st_mode & S_IWOTH) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return "folder " + folder + " is writable by every user";
    }
    return {};
}

std::string OpenFault(const std::string& name, int error) {
    // What open reports under O_NOFOLLOW when the last path component is a link.
    if (error == ELOOP) return name + " is a symbolic link";
    return name + " cannot be opened: " + std::strerror(error);
}

}  // namespace qmxsim
