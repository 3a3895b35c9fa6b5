// Sleeping on a word of shared memory across processes on Windows, with named
// manual-reset events: one for each value the word has held while a thread
// slept on it. A sleeper opens the event of the value it saw before it looks
// at the word again; a waker moves the word on and then sets the event of the
// value it moved from, which wakes every sleeper of that value, the ones about
// to sleep included.
#ifndef VORN_OS_WIN32_VALUE_EVENT_H
#define VORN_OS_WIN32_VALUE_EVENT_H

#include <windows.h>

#include <string>

namespace vorn::os::win32 {

// Creates or opens the event called `name`, not set; null when it cannot be
// had. The caller closes it.
HANDLE OpenValueEvent(const std::string& name);
// Sets the event called `name` if any thread has it open (else nobody sleeps on it).
void SetValueEvent(const std::string& name);

}  // namespace vorn::os::win32

#endif
