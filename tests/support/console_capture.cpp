#include "tests/support/console_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace vorn::test {

namespace {

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

ConsoleCapture::ConsoleCapture(int fd) : fd_(fd) {
    char path[] = "/tmp/vorn-console-XXXXXX";
    int file = mkstemp(path);
    path_ = path;
    std::fflush(stdout);
    std::fflush(stderr);
    savedFd_ = dup(fd_);
    dup2(file, fd_);
    close(file);
}

ConsoleCapture::~ConsoleCapture() { Text(); }

std::string ConsoleCapture::Text() {
    if (savedFd_ >= 0) {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedFd_, fd_);
        close(savedFd_);
        savedFd_ = -1;
        text_ = ReadWhole(path_);
        unlink(path_.c_str());
    }
    return text_;
}

}  // namespace vorn::test
