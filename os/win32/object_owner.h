// Named objects of the session's namespace carry their creator's default
// security, so another user cannot open the board's objects; but another user
// may have made one first under the same name. Such an object is refused.
#ifndef QMXSIM_WIN32_OBJECT_OWNER_H
#define QMXSIM_WIN32_OBJECT_OWNER_H

#include <windows.h>
// After windows.h.
#include <accctrl.h>

namespace qmxsim {

// True when the object behind `handle` (a kernel object, or a file) belongs to
// neither this process's user nor the owner it gives its new objects
// (Administrators when elevated).
bool MadeByAnotherUser(HANDLE handle, SE_OBJECT_TYPE type = SE_KERNEL_OBJECT);

}  // namespace qmxsim

#endif
