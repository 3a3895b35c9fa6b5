// The library writes its progress lines to standard output. The demo draws its
// view on the terminal, so it moves standard output onto a pipe and shows the
// library's latest lines inside the view instead.
#ifndef VORN_DEMO_CONSOLE_TAP_H
#define VORN_DEMO_CONSOLE_TAP_H

#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace demo {

class ConsoleTap {
public:
    // Returns false (and taps nothing) when the pipe cannot be made.
    bool Start();
    void Stop();
    // The descriptor of the real standard output.
    int TerminalFd() const { return terminalFd_; }
    std::deque<std::string> LastLines() const;

private:
    void Collect(int readFd);

    int terminalFd_ = 1;
    int readFd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::string partial_;
};

}  // namespace demo

#endif
