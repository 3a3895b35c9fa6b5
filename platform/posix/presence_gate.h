// Counts the processes that have a library instance attached, crash-safely:
// every attached process holds a shared open-file-description lock on byte 1
// of a presence object, and attach and detach run under an exclusive lock on
// byte 0. The kernel drops the locks of a process that dies, so "am I the
// only one?" is answered right even after a SIGKILL. The gate is waited for
// a bounded time: a process stuck inside it never hangs another's load.
#ifndef VORN_PLATFORM_POSIX_PRESENCE_GATE_H
#define VORN_PLATFORM_POSIX_PRESENCE_GATE_H

#include <string>

namespace vorn::platform::posix {

// The presence object's name beside the other machine-wide names.
constexpr const char* kPresenceName = "VORN_presence";

class PresenceGate {
public:
    // Opens (or creates) the presence object, checks that it is this user's
    // and enters the gate. False, with the reason in `error`, when the object
    // is refused or the gate stays closed too long.
    bool Enter(const std::string& shmName, std::string& error);
    // Enters the gate again on the object this process is present on.
    bool EnterAgain();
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
    int OpenOrCreate(std::string& error);

    int fd_ = -1;
    std::string name_;
};

}  // namespace vorn::platform::posix

#endif
