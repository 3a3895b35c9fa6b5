#include <process.h>
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <algorithm>

#include "libvorn.h"
#include "thread_census.h"

namespace vornctl {

namespace {

constexpr THREADINFOCLASS kStartAddress = static_cast<THREADINFOCLASS>(9);  // ThreadQuerySetWin32StartAddress

using QueryThread = NTSTATUS(WINAPI*)(HANDLE, THREADINFOCLASS, PVOID, ULONG, PULONG);

HMODULE ModuleOf(const void* address) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<LPCSTR>(address), &module);
    return module;
}

bool StartedIn(DWORD id, HMODULE module, HMODULE runtime) {
    static const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
    if (!thread) return false;
    void* start = nullptr;
    bool in = query && query(thread, kStartAddress, &start, sizeof start, nullptr) == 0 &&
              (ModuleOf(start) == module || ModuleOf(start) == runtime);
    CloseHandle(thread);
    return in;
}

// The threads that may be the library's: started in its module or in the C
// runtime's (its std::threads, on winpthreads, start through _beginthreadex),
// not the system's thread pool's (in ntdll).
std::set<long> LibraryThreads() {
    std::set<long> ids;
    HMODULE library = ModuleOf(reinterpret_cast<const void*>(&MeterAdd));
    HMODULE runtime = ModuleOf(reinterpret_cast<const void*>(&_beginthreadex));
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == GetCurrentProcessId() && StartedIn(entry.th32ThreadID, library, runtime)) {
            ids.insert(static_cast<long>(entry.th32ThreadID));
        }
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

// The meter thread's own threads may start in the same moments (the board's,
// at its first request): the meter thread came first.
long FirstCreated(const std::set<long>& ids) {
    long first = *ids.begin();
    ULONGLONG firstTime = ~0ULL;
    for (long id : ids) {
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
        if (!thread) continue;
        FILETIME created{}, exited{}, kernel{}, user{};
        if (GetThreadTimes(thread, &created, &exited, &kernel, &user)) {
            ULONGLONG time = (ULONGLONG(created.dwHighDateTime) << 32) | created.dwLowDateTime;
            if (time < firstTime) {
                firstTime = time;
                first = id;
            }
        }
        CloseHandle(thread);
    }
    return first;
}

}  // namespace

std::set<long> ThreadsBeforeMeterAdd() { return LibraryThreads(); }

std::set<long> MeterThreadCandidates(const std::set<long>& before) {
    std::set<long> started;
    for (long id : LibraryThreads()) {
        if (!before.count(id)) started.insert(id);
    }
    if (started.empty()) return {};
    return {FirstCreated(started)};
}

bool AnyHasEnded(const std::set<long>& candidates) {
    return std::any_of(candidates.begin(), candidates.end(), [](long id) { return !ThreadLives(id); });
}

}  // namespace vornctl
