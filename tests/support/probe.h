// Helpers for the probe programs of the multi-process tests. A probe is
// `PROBE GROUP ARG...`: each test folder registers its group of commands
// (ProbeGroupRegistration) and probe_main.cpp dispatches to it. A probe reports
// each step as one line on standard output, and stays attached until the test
// asks it to leave (ChildProcess::AskToLeave), after which it leaves like any
// exiting process. The request is SIGTERM on POSIX and, on Windows, an event
// named after the probe's process id.
#ifndef VORN_TESTS_PROBE_H
#define VORN_TESTS_PROBE_H

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vorn::test {

// A group's entry: argv[0] is the group's name, the rest its arguments.
struct ProbeGroup {
    const char* name;
    int (*run)(int argc, char** argv);
};

inline std::vector<ProbeGroup>& ProbeGroups() {
    static std::vector<ProbeGroup> groups;
    return groups;
}

// A static of this type in a group's file puts the group in the program.
struct ProbeGroupRegistration {
    ProbeGroupRegistration(const char* name, int (*run)(int, char**)) { ProbeGroups().push_back({name, run}); }
};

inline const ProbeGroup* FindProbeGroup(const char* name) {
    for (const ProbeGroup& group : ProbeGroups()) {
        if (std::strcmp(group.name, name) == 0) return &group;
    }
    return nullptr;
}

#if defined(_WIN32)

inline std::string LeaveEventName(unsigned long processId) {
    return "Local\\vorn-probe-leave-" + std::to_string(processId);
}

inline HANDLE& LeaveEvent() {
    static HANDLE event = nullptr;
    return event;
}

// First thing in main, so no request to leave can come before it.
inline void ListenForLeave() {
    LeaveEvent() = CreateEventA(nullptr, TRUE, FALSE, LeaveEventName(GetCurrentProcessId()).c_str());
}

inline void WaitUntilAskedToLeave() { WaitForSingleObject(LeaveEvent(), INFINITE); }

// Without waiting: for probes that work until asked to leave.
inline bool AskedToLeave() { return WaitForSingleObject(LeaveEvent(), 0) == WAIT_OBJECT_0; }

#else

inline sigset_t TerminationSignals() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    return terminate;
}

// First thing in main: every thread started later inherits the block, so
// SIGTERM waits for WaitUntilAskedToLeave instead of killing the process.
inline void ListenForLeave() {
    sigset_t terminate = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
}

inline void WaitUntilAskedToLeave() {
    sigset_t terminate = TerminationSignals();
    int signal = 0;
    sigwait(&terminate, &signal);
}

// Without waiting (the request stays pending): for probes that work until
// asked to leave.
inline bool AskedToLeave() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) == 1;
}

#endif

inline void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace vorn::test

#endif
