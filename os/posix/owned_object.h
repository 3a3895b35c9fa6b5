// Machine-wide objects and files that belong to the user who runs the process.
// /dev/shm and /tmp are open to every user, so a name alone proves nothing:
// names carry the user id, objects are created owner-only without following
// links, and an object that is opened rather than created is checked before it
// is used.
#ifndef VORN_OS_POSIX_OWNED_OBJECT_H
#define VORN_OS_POSIX_OWNED_OBJECT_H

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace vorn::os::posix {

// Flags of every checked open: no link is followed, a FIFO planted under the
// name never blocks the open, nothing leaks into child processes.
constexpr int kOwnedOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Where a name lives: shm_open's objects or the file system.
enum class Where : uint8_t { kSharedMemory, kFileSystem };

// How a refusal words a fault: the library and the simulated board each say
// them their own way, and what reads their lines expects that.
enum class Wording : uint8_t {
    kLibrary,  // "... is not a shared-memory object", "... not to this user (1000)"
    kBoard,    // "... is not a regular file", "... not to this user 1000"
};

// For OpenOwned: an object of any length is taken.
constexpr off_t kAnySize = -1;

// ".<user id>", the end of every machine-wide name.
std::string UserSuffix();

// Creates `name` owner-only (mode 0600 whatever the umask); fails if the name
// exists, also as a link. -1 with the reason in `error`, errno kept.
int CreateOwned(Where where, const std::string& name, std::string& error);
// Opens `name` for reading and writing and checks it: a regular object of
// this user, mode 0600, `size` bytes (unless kAnySize). -1 with the reason in
// `error` (errno EPERM for a refused object); also -1, with errno ENOENT and
// no reason, when the name does not exist.
int OpenOwned(Where where, const std::string& name, off_t size, Wording wording, std::string& error);
// The file made afresh, or this user's file that is there, checked; -1 with
// the reason in `error`.
int OpenOrCreateOwnedFile(const std::string& path, Wording wording, std::string& error);

inline int CreateOwnedShm(const std::string& shmName, std::string& error) {
    return CreateOwned(Where::kSharedMemory, shmName, error);
}
inline int OpenOwnedShm(const std::string& shmName, off_t size, std::string& error) {
    return OpenOwned(Where::kSharedMemory, shmName, size, Wording::kLibrary, error);
}
// Removes what a crashed process of this user may have left under the name.
// False, with the reason, when something of another user's holds it.
bool RemoveStaleShm(const std::string& shmName, std::string& error);

// Why the folder is no safe home for this user's files, empty if it belongs to
// this user or to root and is sticky wherever others may write to it.
std::string FolderFault(const std::string& folder);

}  // namespace vorn::os::posix

#endif
