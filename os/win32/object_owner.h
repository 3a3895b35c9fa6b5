// Named objects live in the session's namespace with the default security of
// their creator, so another user cannot open what this user made. What this
// user opens may still be another user's, made first under the same name:
// such an object is refused, never joined.
#ifndef VORN_OS_WIN32_OBJECT_OWNER_H
#define VORN_OS_WIN32_OBJECT_OWNER_H

#include <windows.h>
// After windows.h.
#include <accctrl.h>

#include <string>

namespace vorn::os::win32 {

// Empty if the object behind `handle` (a kernel object, or a file) belongs to
// this process's user or to the owner the process gives its new objects (the
// Administrators group when elevated); otherwise why `name` is refused.
std::string ForeignOwner(HANDLE handle, const std::string& name, SE_OBJECT_TYPE type = SE_KERNEL_OBJECT);
// The same as a yes or no: an owner that cannot be read is no proof of ours.
bool MadeByAnotherUser(HANDLE handle, SE_OBJECT_TYPE type = SE_KERNEL_OBJECT);

}  // namespace vorn::os::win32

#endif
