// The board's files and shared memory belong to the user who runs it. /dev/shm
// and /tmp are open to every user, so a name proves nothing: names carry the
// user id, files are made owner-only without following links, and what is
// opened rather than made is checked before it is used.
#ifndef QMXSIM_POSIX_OWNED_FILE_H
#define QMXSIM_POSIX_OWNED_FILE_H

#include <fcntl.h>

#include <string>

namespace qmxsim {

// Flags for opening a board file: no link is followed, a planted FIFO never
// blocks, nothing leaks into child processes.
constexpr int kOwnedOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// ".<user id>", the end of the board's shared-memory name.
std::string UserSuffix();
// Why the file open as `fd` is refused, empty if it is a regular file of this
// user with mode 0600.
std::string OwnershipFault(int fd, const std::string& name);
// Why the folder is no safe home for the board's files, empty if it belongs to
// this user or to root and is sticky wherever others may write to it.
std::string FolderFault(const std::string& folder);
// Why opening `name` failed, for a refusal.
std::string OpenFault(const std::string& name, int error);

}  // namespace qmxsim

#endif
