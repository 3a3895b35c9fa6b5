/*
 * Thin wrappers over the POSIX descriptor calls that pass failure on in the return value;
 * descriptors they hand out are the caller's to close.
 */
#include "descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace vorn_tools {

int DuplicateDescriptor(int fd) { return dup(fd); }

bool RedirectDescriptor(int source, int target) { return dup2(source, target) >= 0; }

FILE* WritingStream(int fd) { return fdopen(fd, "w"); }

void CloseDescriptor(int fd) { close(fd); }

int OpenNullDevice() { return open("/dev/null", O_WRONLY | O_CLOEXEC); }

bool IsTerminal(int fd) { return isatty(fd) != 0; }

bool MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) { return static_cast<long>(read(fd, buffer, size)); }

// A write may take only part of the text, so the loop continues at the first unsent byte; a failed
// write ends it without a report.
void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace vorn_tools
