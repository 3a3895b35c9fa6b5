// This process's environment and identity, the same way on every platform.
#ifndef VORN_TESTS_TEST_ENVIRONMENT_H
#define VORN_TESTS_TEST_ENVIRONMENT_H

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace vorn::test {

inline void SetEnvironment(const char* name, const std::string& value) {
#if defined(_WIN32)
    // The C runtime's copy for getenv, the system's for child processes.
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

inline void UnsetEnvironment(const char* name) {
#if defined(_WIN32)
    _putenv_s(name, "");  // an empty value removes the variable
    SetEnvironmentVariableA(name, nullptr);
#else
    unsetenv(name);
#endif
}

// Whether the thread with system-wide id `id` is a running thread of this process.
inline bool IsThreadOfThisProcess(uint32_t id) {
    if (id == 0) return false;
#if defined(_WIN32)
    HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!thread) return false;
    DWORD exitCode = 0;
    bool own = GetProcessIdOfThread(thread) == GetCurrentProcessId() && GetExitCodeThread(thread, &exitCode) &&
               exitCode == STILL_ACTIVE;
    CloseHandle(thread);
    return own;
#else
    return std::filesystem::exists("/proc/self/task/" + std::to_string(id));
#endif
}

inline int CurrentProcessId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
}

}  // namespace vorn::test

#endif
