// Named objects live in the session's namespace with the default security of
// their creator, so another user cannot open what this user made. What this
// user opens may still be another user's, made first under the same name:
// such an object is refused, never joined.
#ifndef VORN_PLATFORM_WIN32_OBJECT_OWNER_H
#define VORN_PLATFORM_WIN32_OBJECT_OWNER_H

#include <windows.h>

#include <string>

namespace vorn::platform::win32 {

// Empty if the object behind `handle` belongs to this process's user (or to
// the owner the process gives its new objects, the Administrators group when
// elevated); otherwise why `name` is refused.
std::string ForeignOwner(HANDLE handle, const std::string& name);

}  // namespace vorn::platform::win32

#endif
