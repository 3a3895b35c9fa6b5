// Machine-wide objects that belong to the user who runs the process. /dev/shm
// is open to every user, so a name alone proves nothing: every name carries
// the user id, objects are created owner-only without following links, and an
// object that is opened rather than created is checked before it is used.
#ifndef VORN_PLATFORM_POSIX_OWNED_OBJECT_H
#define VORN_PLATFORM_POSIX_OWNED_OBJECT_H

#include <sys/types.h>

#include <string>

namespace vorn::platform::posix {

// ".<user id>", the end of every machine-wide name.
std::string UserSuffix();

// Creates `shmName` owner-only (mode 0600 whatever the umask); fails if the
// name exists, also as a link. -1 with the reason in `error`.
int CreateOwnedShm(const std::string& shmName, std::string& error);
// Opens `shmName` for reading and writing and checks it: a regular object of
// this user, mode 0600, `size` bytes. -1 with the reason in `error`; also -1,
// with errno ENOENT and no reason, when the name does not exist.
int OpenOwnedShm(const std::string& shmName, off_t size, std::string& error);
// Removes what a crashed process of this user may have left under the name.
// False, with the reason, when something of another user's holds it.
bool RemoveStaleShm(const std::string& shmName, std::string& error);

}  // namespace vorn::platform::posix

#endif
