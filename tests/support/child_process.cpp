#include "tests/support/child_process.h"
#include "tests/support/wait_until.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace vorn::test {

unsigned ChildProcess::Pid() const { return static_cast<unsigned>(pid_); }

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;  // not inherited by probes started alongside
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);

    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    out_ = pipeFds[0];
}

ChildProcess::~ChildProcess() {
    // Kills a child that is still running and reaps it, so none outlives the test as a zombie.
    if (pid_ > 0 && !status_) Wait(std::chrono::milliseconds(0));
    if (out_ >= 0) close(out_);
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[256];
        ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

void ChildProcess::Kill(int signal) {
    // A reaped pid may belong to another process, so no signal is sent after Wait.
    if (pid_ > 0 && !status_) kill(pid_, signal);
}

// Returns once the process has stopped: the signal alone may leave it running
// for a moment.
void ChildProcess::Stop() {
    if (pid_ <= 0 || status_) return;
    kill(pid_, SIGSTOP);
    int raw = 0;
    while (waitpid(pid_, &raw, WUNTRACED) == pid_ && !WIFSTOPPED(raw)) {
    }
}
void ChildProcess::Continue() { Kill(SIGCONT); }

void ChildProcess::AskToLeave() { Kill(SIGTERM); }

int ChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_) return *status_;
    if (pid_ <= 0) return -1;
    int raw = 0;
    if (!WaitUntil([&] { return waitpid(pid_, &raw, WNOHANG) != 0; }, timeout, std::chrono::milliseconds(2))) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
}

}  // namespace vorn::test
