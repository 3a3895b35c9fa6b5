// Another process for multi-process tests, with its standard output on a pipe.
#ifndef VORN_TESTS_CHILD_PROCESS_H
#define VORN_TESTS_CHILD_PROCESS_H

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

// Kill's signal that ends a process at once (SIGKILL, which Windows lacks).
constexpr int kKillAtOnce = 9;

class ChildProcess {
public:
    // Starts argv[0] with argv and the extra environment entries ("NAME=value").
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

#if defined(_WIN32)
    bool Started() const { return process_ != nullptr; }
#else
    bool Started() const { return pid_ > 0; }
#endif
    unsigned Pid() const;
    // The next line of output, without its line end; nullopt on end or timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // On Windows: ends the process at once with exit status 128 + signal.
    void Kill(int signal);
    // Stops every thread of the process, as a debugger does, and lets it run
    // again: SIGSTOP and SIGCONT; on Windows the whole process suspended and
    // resumed (NtSuspendProcess, NtResumeProcess).
    void Stop();
    void Continue();
    // Asks a probe to leave in order (see tests/support/probe.h).
    void AskToLeave();
    // Exit status (or 128 + signal); waits at most `timeout`, then kills.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
#if defined(_WIN32)
    void* process_ = nullptr;  // HANDLEs
    void* out_ = nullptr;
#else
    pid_t pid_ = -1;
    int out_ = -1;
#endif
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace vorn::test

#endif
