// Whether a thread of this process is asleep in a wait, as the system sees
// it: a test that must act only once another thread waits (for a lock, a
// condition) asks here instead of sleeping and hoping.
#ifndef VORN_TESTS_SUPPORT_THREAD_STATE_H
#define VORN_TESTS_SUPPORT_THREAD_STATE_H

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>

#include <vector>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "tests/support/wait_until.h"

namespace vorn::test {

// The calling thread's system-wide id, as IsThreadOfThisProcess takes it.
inline uint32_t ThisThreadSystemId() {
#if defined(_WIN32)
    return GetCurrentThreadId();
#else
    return static_cast<uint32_t>(syscall(SYS_gettid));
#endif
}

enum class ThreadWait { kWaiting, kNotWaiting, kUnknown };

#if defined(_WIN32)
namespace thread_state_detail {

// The system's record of one thread (SYSTEM_THREAD_INFORMATION).
struct ThreadRecord {
    LARGE_INTEGER kernelTime, userTime, createTime;
    ULONG waitTime;
    PVOID startAddress;
    CLIENT_ID clientId;
    LONG priority, basePriority;
    ULONG contextSwitches, threadState, waitReason;
};
constexpr ULONG kSystemProcessInformation = 5;
constexpr ULONG kRunning = 2;
constexpr ULONG kWaiting = 5;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// The states of `id` and of the calling thread; false if either is not found.
inline bool States(uint32_t id, ULONG& state, ULONG& callerState) {
    using Query = NTSTATUS(NTAPI*)(ULONG, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return false;
    std::vector<char> buffer(1 << 20);
    ULONG length = 0;
    NTSTATUS status;
    while ((status = query(kSystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
           kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status < 0) return false;
    const DWORD self = GetCurrentThreadId();
    bool found = false, foundSelf = false;
    for (char* at = buffer.data();;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(at);
        if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(process->UniqueProcessId)) == GetCurrentProcessId()) {
            const auto* threads = reinterpret_cast<const ThreadRecord*>(process + 1);
            for (ULONG t = 0; t < process->NumberOfThreads; ++t) {
                auto thread = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(threads[t].clientId.UniqueThread));
                if (thread == id) found = true, state = threads[t].threadState;
                if (thread == self) foundSelf = true, callerState = threads[t].threadState;
            }
            return found && foundSelf;
        }
        if (process->NextEntryOffset == 0) return false;
        at += process->NextEntryOffset;
    }
}

}  // namespace thread_state_detail
#endif

// kUnknown where the system does not tell: under wine every thread, the
// running caller too, shows the same state.
inline ThreadWait ThreadWaitState(uint32_t id) {
#if defined(_WIN32)
    ULONG state = 0, callerState = 0;
    if (!thread_state_detail::States(id, state, callerState) || callerState != thread_state_detail::kRunning) {
        return ThreadWait::kUnknown;
    }
    return state == thread_state_detail::kWaiting ? ThreadWait::kWaiting : ThreadWait::kNotWaiting;
#else
    std::ifstream stat("/proc/self/task/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return ThreadWait::kNotWaiting;  // gone
    // "tid (name) S ...": the name may hold anything, the state follows its last ')'.
    std::string::size_type end = line.rfind(')');
    if (end == std::string::npos || end + 2 >= line.size()) return ThreadWait::kUnknown;
    return line[end + 2] == 'S' ? ThreadWait::kWaiting : ThreadWait::kNotWaiting;
#endif
}

// Until thread `id` sleeps in a wait. A thread that has just told it is about
// to wait for one thing, and can sleep on nothing else on its way, waits for
// that. True at once where the system does not tell.
inline bool WaitUntilThreadWaits(uint32_t id, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    return WaitUntil([id] { return ThreadWaitState(id) != ThreadWait::kNotWaiting; }, limit);
}

}  // namespace vorn::test

#endif
