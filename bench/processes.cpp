/*
 * Starts a child program with a pipe for its result lines and tells how it ended. The constructor
 * forks and execs; the caller then reads until end of file and waits after that. The destructor
 * kills and reaps a started child that was not waited for, and closes the pipe.
 */
#include "bench/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "bench/results.h"

extern char** environ;

namespace vorn::bench {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

MeasuringProcess::MeasuringProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<std::string> args = argv;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    // Both arrays are built before the fork because allocating memory is not async-signal-safe.
    // They point into args and environment, which must stay unchanged until the exec.
    std::vector<char*> argp = Pointers(args);
    std::vector<char*> envp = Pointers(environment);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls between fork and exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; the changed
        // parent id reveals that.
        if (getppid() != parent) _exit(127);
        dup2(pipeFds[1], kResultFd);  // dup2 clears close-on-exec on the copy
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // While the parent held this end open, its own read would never see end of file.
    close(pipeFds[1]);
    if (pid_ < 0) {
        close(pipeFds[0]);
        return;
    }
    results_ = pipeFds[0];
}

MeasuringProcess::~MeasuringProcess() {
    if (pid_ > 0 && !waited_) {
        kill(pid_, SIGKILL);
        Wait();
    }
    if (results_ >= 0) close(results_);
}

std::vector<std::string> MeasuringProcess::ReadResultLines() {
    std::vector<std::string> lines;
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(results_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t start = 0;
    // Text after the last newline is an unfinished line and is dropped.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

int MeasuringProcess::Wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    waited_ = true;
    // An exit with 1 gives 1; death by SIGKILL, signal 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SelfPath() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    return path;
}

}  // namespace vorn::bench
