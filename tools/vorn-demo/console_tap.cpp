/*
 * Puts a pipe in place of standard output and keeps the last four complete lines written to it.
 * Start launches a thread that drains the pipe into lines_, and LastLines copies them under the
 * same mutex. After a successful Start, Stop must run before destruction, since destroying a
 * joinable thread ends the program.
 */
#include "console_tap.h"

#include <unistd.h>

#include <cstdio>

namespace demo {

namespace {
constexpr std::size_t kKeptLines = 4;
}

bool ConsoleTap::Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::fflush(stdout);
    terminalFd_ = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Leaves standard output as the write end, so restoring it in Stop gives the reader end of
    // file.
    close(fds[1]);
    readFd_ = fds[0];
    reader_ = std::thread([this] { Collect(readFd_); });
    return true;
}

void ConsoleTap::Stop() {
    if (!reader_.joinable()) return;
    std::fflush(stdout);
    dup2(terminalFd_, STDOUT_FILENO);  // closes the pipe's last write end
    reader_.join();
    close(readFd_);
}

void ConsoleTap::Collect(int readFd) {
    char chunk[512];
    ssize_t n;
    while ((n = read(readFd, chunk, sizeof chunk)) > 0) {
        std::lock_guard lock(mutex_);
        for (ssize_t i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c == '\r') continue;
            if (c != '\n') {
                partial_ += c;
                continue;
            }
            // A read can end in mid-line; partial_ carries the beginning over to the next chunk.
            lines_.push_back(partial_);
            partial_.clear();
            if (lines_.size() > kKeptLines) lines_.pop_front();
        }
    }
}

std::deque<std::string> ConsoleTap::LastLines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace demo
