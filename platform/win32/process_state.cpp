#include <windows.h>
#include <tlhelp32.h>

#include "platform/platform.h"

namespace vorn::platform {

namespace {

// A thread's suspend count, read the only way Windows gives it: the previous
// count that a suspension returns, undone at once.
bool ThreadSuspended(DWORD threadId) {
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, threadId);
    if (!thread) return false;
    DWORD previous = SuspendThread(thread);
    if (previous != static_cast<DWORD>(-1)) ResumeThread(thread);
    CloseHandle(thread);
    return previous != static_cast<DWORD>(-1) && previous > 0;
}

}  // namespace

// Stopped when every thread of the process is suspended (a debugger's break,
// a suspension of the whole process); one that runs, or none found, is not.
// Asked only of an owner whose lease has lapsed, so a process that runs is
// looked at only on a machine too busy to give it a processor.
bool ProcessIsStopped(uint32_t pid) {
    // This process runs: it is the one asking (and a thread suspending itself
    // would never come back).
    if (pid == GetCurrentProcessId()) return false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool any = false;
    bool allSuspended = true;
    for (BOOL more = Thread32First(snapshot, &entry); more && allSuspended; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        any = true;
        allSuspended = ThreadSuspended(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return any && allSuspended;
}

}  // namespace vorn::platform
