#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace vorn::platform {

// The state letter follows the command name's closing parenthesis in
// /proc/PID/stat: T stopped by a signal, t stopped by a debugger.
bool ProcessIsStopped(uint32_t pid) {
    if (pid == static_cast<uint32_t>(getpid())) return false;  // it is the one asking
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[512];
    ssize_t length = read(fd, text, sizeof text - 1);
    close(fd);
    if (length <= 0) return false;
    text[length] = '\0';
    const char* end = std::strrchr(text, ')');
    if (!end || end[1] != ' ') return false;
    return end[2] == 'T' || end[2] == 't';
}

}  // namespace vorn::platform
