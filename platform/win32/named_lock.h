// Machine-wide recursive locks on Windows: named mutexes, re-entrant for the
// owning thread by nature, abandoned (and so taken over) when the owner ends.
#ifndef VORN_PLATFORM_WIN32_NAMED_LOCK_H
#define VORN_PLATFORM_WIN32_NAMED_LOCK_H

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace vorn::platform {

struct NamedLock {
    HANDLE mutex = nullptr;
};

namespace win32 {

// Creates or opens the named mutex (os::win32::OpenOwnedMutex). Null, with
// the reason in `error`, when it cannot be had or another user made it.
NamedLock* OpenNamedLock(const std::string& name, std::string& error);
void CloseNamedLock(NamedLock* lock);

}  // namespace win32
}  // namespace vorn::platform

#endif
