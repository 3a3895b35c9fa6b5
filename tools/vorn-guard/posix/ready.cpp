// sd_notify's protocol without libsystemd: one datagram to the socket named by
// NOTIFY_SOCKET (a path, or an abstract name after '@').
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "ready.h"

namespace vorn_guard {

bool TellServiceManagerReady() {
    const char* name = std::getenv("NOTIFY_SOCKET");
    if (!name || !*name) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::strlen(name);
    if (length >= sizeof address.sun_path || (name[0] != '/' && name[0] != '@')) return false;
    std::memcpy(address.sun_path, name, length);
    if (name[0] == '@') address.sun_path[0] = '\0';
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    static const char kReady[] = "READY=1";
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    bool sent = sendto(fd, kReady, sizeof kReady - 1, 0, reinterpret_cast<const sockaddr*>(&address), size) >= 0;
    close(fd);
    return sent;
}

}  // namespace vorn_guard
