// A tool's process on POSIX: posix_spawn, pipes read with poll.
#include "tool_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>

extern char** environ;

namespace vorn::test {

namespace {

// Keeps one entry per name, and the overrides are added last so that they win: "A=1" here and
// "A=2" in the overrides give "A=2".
std::vector<std::string> Environment(const std::vector<std::string>& overrides) {
    std::map<std::string, std::string> entries;
    auto add = [&](const std::string& entry) {
        auto equals = entry.find('=');
        entries[entry.substr(0, equals)] = entry;
    };
    for (char** e = environ; *e; ++e) add(*e);
    for (const std::string& entry : overrides) add(entry);
    std::vector<std::string> list;
    for (auto& [name, entry] : entries) list.push_back(entry);
    return list;
}

}  // namespace

struct ToolProcess::System {
    pid_t pid = -1;
    int outFd = -1, errFd = -1;
};

ToolProcess::ToolProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& folder)
    : system_(std::make_unique<System>()) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The actions run in the order added, so the duplicates exist before the originals are closed.
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> environment = Environment(env);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    // Does not search PATH, so argv[0] must be a path. On failure pid stays -1 and Wait returns
    // the initial status_ of -1.
    if (posix_spawn(&system_->pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) system_->pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the pipe would never report its end and Pump would
    // never return false.
    close(out[1]);
    close(err[1]);
    system_->outFd = out[0];
    system_->errFd = err[0];
}

ToolProcess::~ToolProcess() {
    // A zero timeout kills a tool that is still running, and reaps it.
    if (system_->pid > 0 && status_ < 0) Wait(0ms);
    if (system_->outFd >= 0) close(system_->outFd);
    if (system_->errFd >= 0) close(system_->errFd);
}

bool ToolProcess::Pump(std::chrono::milliseconds timeout) {
    // A pipe that has ended has descriptor -1, which poll skips.
    pollfd fds[2] = {{system_->outFd, POLLIN, 0}, {system_->errFd, POLLIN, 0}};
    if (system_->outFd < 0 && system_->errFd < 0) return false;
    // Nothing to read yet is not the end, so the answer is true and the caller watches its own
    // deadline.
    if (poll(fds, 2, static_cast<int>(timeout.count())) <= 0) return true;
    for (int i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char chunk[4096];
        // One read per ready pipe; whatever exceeds the chunk waits for the next Pump.
        ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
        int& fd = i == 0 ? system_->outFd : system_->errFd;
        if (n <= 0) {
            close(fd);
            fd = -1;
            continue;
        }
        (i == 0 ? out_ : err_).append(chunk, static_cast<size_t>(n));
    }
    return true;
}

void ToolProcess::Signal(int signal) {
    // Once status_ is set the process has been reaped, and its pid may belong to another one.
    if (system_->pid > 0 && status_ < 0) kill(system_->pid, signal);
}

int ToolProcess::Stop() {
    Signal(SIGTERM);
    // A tool that does not end on SIGTERM is killed after Wait's default timeout.
    return Wait();
}

// Later calls return the stored status. The last reads are limited to 5 seconds, as a process the
// tool left behind could hold the pipes open.
int ToolProcess::Wait(std::chrono::milliseconds timeout) {
    if (status_ >= 0 || system_->pid <= 0) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int raw = 0;
    while (waitpid(system_->pid, &raw, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(system_->pid, SIGKILL);
            waitpid(system_->pid, &raw, 0);
            break;
        }
        // Reading while waiting matters: a tool blocked on a full pipe would never end.
        Pump(2ms);
    }
    // What the process wrote before it ended is in the pipes.
    for (auto end = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < end && Pump(10ms);) {
    }
    // An exit with 3 gives 3; an end by SIGKILL gives 128 + 9 = 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

}  // namespace vorn::test
