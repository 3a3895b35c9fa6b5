// Counts the processes that have a library instance attached, crash-safely:
// every attached process holds a shared open-file-description lock on byte 1
// of a presence object, and attach and detach run under an exclusive lock on
// byte 0. The kernel drops the locks of a process that dies, so "am I the
// only one?" is answered right even after a SIGKILL.
#ifndef VORN_PLATFORM_POSIX_PRESENCE_GATE_H
#define VORN_PLATFORM_POSIX_PRESENCE_GATE_H

#include <string>

namespace vorn::platform::posix {

class PresenceGate {
public:
    // Opens the presence object and enters the gate (waits for it).
    bool Enter(const std::string& shmName);
    // Enters the gate again on the object this process is present on.
    void EnterAgain();
    // True if no other process is present.
    bool Alone();
    // Marks this process present. Call with the gate held.
    bool MarkPresent();
    void MarkAbsent();
    void Leave();
    // Drops the presence object's name; a process waiting at the gate then starts over.
    void RemoveName();
    void Close();

private:
    int fd_ = -1;
    std::string name_;
};

}  // namespace vorn::platform::posix

#endif
