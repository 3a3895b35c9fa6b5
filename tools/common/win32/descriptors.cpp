// The C runtime (msvcrt) is the one the library's DLL prints through, so a
// descriptor moved here is moved for the library's output too.
#include <fcntl.h>
#include <io.h>

#include "descriptors.h"

namespace vorn_tools {

namespace {
constexpr unsigned kPipeBytes = 64 * 1024;
}

int DuplicateDescriptor(int fd) { return _dup(fd); }

bool RedirectDescriptor(int source, int target) { return _dup2(source, target) == 0; }

FILE* WritingStream(int fd) { return _fdopen(fd, "w"); }

void CloseDescriptor(int fd) { _close(fd); }

int OpenNullDevice() { return _open("NUL", _O_WRONLY | _O_NOINHERIT); }

bool IsTerminal(int fd) { return _isatty(fd) != 0; }

bool MakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (_pipe(fds, kPipeBytes, _O_BINARY | _O_NOINHERIT) != 0) return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

long ReadSome(int fd, char* buffer, std::size_t size) { return _read(fd, buffer, static_cast<unsigned>(size)); }

void WriteAll(int fd, const std::string& text) {
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        int n = _write(fd, data, static_cast<unsigned>(left));
        if (n <= 0) return;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

}  // namespace vorn_tools
