// A tool run as a user runs it: its own process, standard output and standard
// error each on a pipe of its own, on the test's own simulated board.
#ifndef VORN_TESTS_TOOL_PROCESS_H
#define VORN_TESTS_TOOL_PROCESS_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vorn::test {

using namespace std::chrono_literals;

class ToolProcess {
public:
    // Starts argv[0] with argv in `folder` (this process's if empty); `env`
    // entries ("NAME=value") replace those of this process.
    ToolProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& folder = "");
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    // Waits until standard output (or error) holds `text`; false on timeout or end.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout = 30s);
    bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = 30s);
    // Takes in what the process wrote, waiting at most `timeout` for it.
    void ReadMore(std::chrono::milliseconds timeout) { Pump(timeout); }
    // SIGINT or SIGTERM; on Windows Ctrl-C or Ctrl-Break to the process's own group.
    void Signal(int signal);
    // Ends a process that runs until interrupted and waits for it: SIGTERM on
    // POSIX; on Windows TerminateProcess, since no control event reaches a
    // tool under wine (Signal). Gives what Wait gives.
    int Stop();
    // Exit status, or 128 + signal; kills the process after `timeout`.
    int Wait(std::chrono::milliseconds timeout = 60s);

    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

private:
    // Reads what is there, waiting at most `timeout`; false once both pipes ended.
    bool Pump(std::chrono::milliseconds timeout);
    bool WaitFor(const std::string& text, const std::string& stream, std::chrono::milliseconds timeout);

    struct System;  // the process and the read ends of its pipes, per system
    std::unique_ptr<System> system_;
    std::string out_, err_;
    int status_ = -1;
};

struct ToolResult {
    int status;
    std::string out, err;
};

// Runs a tool to its end.
ToolResult RunTool(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& folder = "", std::chrono::milliseconds timeout = 60s);

}  // namespace vorn::test

#endif
