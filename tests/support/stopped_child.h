// Stopping a child process of the test that uses the library, at a moment it
// holds no state lock: a process stopped inside a hold holds up every call
// of every other process (by design), so a test of what others do while it
// is stopped stops it again until it is stopped outside one.
#ifndef VORN_TESTS_SUPPORT_STOPPED_CHILD_H
#define VORN_TESTS_SUPPORT_STOPPED_CHILD_H

#include <chrono>

#include "frame/state_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

namespace vorn::test {

// True once `child` is stopped and the state lock is free; false (the child
// running) when every one of many stops caught it inside a hold.
inline bool StopOutsideTheStateLock(ChildProcess& child) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        child.Stop();
        bool free = WaitUntil(
            [] {
                if (!frame::TryAcquireStateLock()) return false;
                frame::ReleaseStateLock();
                return true;
            },
            std::chrono::milliseconds(200));
        if (free) return true;
        child.Continue();
    }
    return false;
}

}  // namespace vorn::test

#endif
