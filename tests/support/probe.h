// Helpers for the probe programs of the multi-process tests: a probe reports
// each step as one line on standard output, and stays attached until the test
// ends it with SIGTERM, after which it leaves like any exiting process.
#ifndef VORN_TESTS_PROBE_H
#define VORN_TESTS_PROBE_H

#include <pthread.h>
#include <signal.h>

#include <cstdio>

namespace vorn::test {

inline sigset_t TerminationSignals() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    return terminate;
}

// First thing in main: every thread started later inherits the block, so
// SIGTERM waits for WaitForTermination instead of killing the process.
inline void BlockTermination() {
    sigset_t terminate = TerminationSignals();
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
}

inline void WaitForTermination() {
    sigset_t terminate = TerminationSignals();
    int signal = 0;
    sigwait(&terminate, &signal);
}

inline void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

}  // namespace vorn::test

#endif
