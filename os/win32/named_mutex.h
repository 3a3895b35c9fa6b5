// Machine-wide mutexes on Windows: named mutexes of the session's namespace,
// re-entrant for the owning thread by nature, abandoned when the owner ends:
// the next wait returns WAIT_ABANDONED and owns the mutex.
#ifndef VORN_OS_WIN32_NAMED_MUTEX_H
#define VORN_OS_WIN32_NAMED_MUTEX_H

#include <windows.h>

#include <string>

#include "os/mutex_take.h"

namespace vorn::os::win32 {

// Creates or opens the named mutex, not owned, with default security. Null,
// with the reason in `error`, when it cannot be had or another user made it.
// The caller closes the handle.
HANDLE OpenOwnedMutex(const std::string& name, std::string& error);
// What a wait on a mutex found.
MutexTake TakeOfWait(DWORD waitResult);

}  // namespace vorn::os::win32

#endif
