// Another user of this machine, for tests of what one user can do to the
// objects of another: a throwaway account, made when the tests run as root and
// removed when the test program ends, and a probe that acts as that user.
#ifndef VORN_TESTS_SECOND_USER_H
#define VORN_TESTS_SECOND_USER_H

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace vorn::test {

struct SecondUser {
    std::string name;
    uid_t uid;
    gid_t gid;
};

// The account, made at the first call; null, with the reason in `why`, where
// none can be made (not root, no useradd).
const SecondUser* GetSecondUser(std::string& why);

// The squatter probe as `user` (null: as this user) doing `actions` in order,
// each a word and its arguments (paths are file-system paths, /dev/shm/...
// for shared-memory objects):
//   create PATH MODE SIZE FILL   a new file of SIZE bytes FILL, mode MODE (octal)
//   symlink PATH TARGET          a symbolic link
//   lock PATH BYTE r|w           holds a read or write lock on one byte
// It says "ready" once done, or "failed: ..." and ends; with locks it stays
// until asked to leave.
std::unique_ptr<ChildProcess> StartSquatter(const SecondUser* user, const std::vector<std::string>& actions);

}  // namespace vorn::test

#endif
