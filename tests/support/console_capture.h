// Output of this process caught in a file, for tests of what it prints.
#ifndef VORN_TESTS_CONSOLE_CAPTURE_H
#define VORN_TESTS_CONSOLE_CAPTURE_H

#include <string>

namespace vorn::test {

// Redirects standard output (or the stream of `fd`, standard error say) into a
// file until Text() is called.
class ConsoleCapture {
public:
    explicit ConsoleCapture(int fd = 1);
    ~ConsoleCapture();
    std::string Text();  // stops capturing

private:
    int fd_;
    int savedFd_ = -1;
    std::string path_;
    std::string text_;
};

}  // namespace vorn::test

#endif
