#include <windows.h>
#include <tlhelp32.h>

#include "thread_census.h"

namespace vornctl {

std::set<long> OwnThreads() {
    std::set<long> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(static_cast<long>(entry.th32ThreadID));
    }
    CloseHandle(snapshot);
    return ids;
}

bool ThreadLives(long id) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!thread) return false;
    bool running = WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
    CloseHandle(thread);
    return running;
}

}  // namespace vornctl
