#include "console_tap.h"

#include <cstdio>

#include "descriptors.h"

namespace demo {

namespace {
constexpr std::size_t kKeptLines = 4;
}

bool ConsoleTap::Start() {
    using namespace vorn_tools;
    int writeFd = -1;
    if (!MakePipe(readFd_, writeFd)) return false;
    std::fflush(stdout);
    terminalFd_ = DuplicateDescriptor(kStandardOutput);
    RedirectDescriptor(writeFd, kStandardOutput);
    CloseDescriptor(writeFd);
    reader_ = std::thread([this] { Collect(readFd_); });
    return true;
}

void ConsoleTap::Stop() {
    if (!reader_.joinable()) return;
    std::fflush(stdout);
    vorn_tools::RedirectDescriptor(terminalFd_, vorn_tools::kStandardOutput);  // closes the pipe's last write end
    reader_.join();
    vorn_tools::CloseDescriptor(readFd_);
}

void ConsoleTap::Collect(int readFd) {
    char chunk[512];
    long n;
    while ((n = vorn_tools::ReadSome(readFd, chunk, sizeof chunk)) > 0) {
        std::lock_guard lock(mutex_);
        for (long i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c == '\r') continue;
            if (c != '\n') {
                partial_ += c;
                continue;
            }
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
