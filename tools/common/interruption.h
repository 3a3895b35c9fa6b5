// Ctrl-C (SIGINT) and SIGTERM on POSIX, Ctrl-C, Ctrl-Break and a closed console
// window on Windows, during a long operation: instead of ending the process on
// the spot (which would leave a hopper motor or a meter coil as it was), the
// operation notices, winds down in order and exits 1.
#ifndef VORN_TOOLS_INTERRUPTION_H
#define VORN_TOOLS_INTERRUPTION_H

#include <memory>

namespace vorn_tools {

// While one lives, the interruptions only note that they came.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    static bool Interrupted();
    // Blocks until an interruption comes (at once if one has come already).
    static void WaitForOne();
    // The interruption that came first as a signal number (SIGINT for Ctrl-C,
    // SIGTERM for the others on Windows), 0 if none.
    static int Signal();

private:
    struct Saved;  // the handlers in place before, per system
    std::unique_ptr<Saved> saved_;
};

}  // namespace vorn_tools

#endif
