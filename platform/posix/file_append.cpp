#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace vorn::platform {

bool AppendToFile(const char* path, const char* data, std::size_t length) {
    // O_NONBLOCK: opening a FIFO without a reader fails at once instead of waiting.
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    while (length > 0) {
        ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    close(fd);
    return ok;
}

}  // namespace vorn::platform
