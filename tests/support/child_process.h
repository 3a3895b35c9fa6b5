// Another process for multi-process tests, with its standard output on a pipe.
#ifndef VORN_TESTS_CHILD_PROCESS_H
#define VORN_TESTS_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test {

class ChildProcess {
public:
    // Starts argv[0] with argv and the extra environment entries ("NAME=value").
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    // The next line of output, without its line end; nullopt on end or timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Kill(int signal);
    // Exit status (or 128 + signal); waits at most `timeout`, then kills.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
    std::optional<int> status_;
};

}  // namespace vorn::test

#endif
