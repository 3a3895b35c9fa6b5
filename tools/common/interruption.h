// Ctrl-C (SIGINT) and SIGTERM during a long operation: instead of ending the
// process on the spot (which would leave a hopper motor or a meter coil as it
// was), the operation notices, winds down in order and exits 1.
#ifndef VORN_TOOLS_INTERRUPTION_H
#define VORN_TOOLS_INTERRUPTION_H

#include <csignal>

namespace vorn_tools {

// While one lives, SIGINT and SIGTERM only note that they came.
class InterruptionGuard {
public:
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    static bool Interrupted();
    // The signal that came first, 0 if none.
    static int Signal();

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

}  // namespace vorn_tools

#endif
