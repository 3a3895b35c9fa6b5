/*
 * Wakes sleepers through manual-reset events, which stay set, so a sleeper that starts waiting
 * late returns at once.
 */
#include "os/win32/value_event.h"

namespace vorn::os::win32 {

HANDLE OpenValueEvent(const std::string& name) { return CreateEventA(nullptr, TRUE, FALSE, name.c_str()); }

void SetValueEvent(const std::string& name) {
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!event) return;
    SetEvent(event);
    CloseHandle(event);
}

}  // namespace vorn::os::win32
