#include "platform/platform.h"

namespace vorn::platform {

// Windows tells whether another process's threads are suspended only to a
// caller that suspends them once more and reads the count that returns.
// Done to the processes of the kill tests under wine, that look hung the
// watchdog itself (a process being killed while its threads were looked at),
// so a stopped process is never seen as such here: its owners are taken once
// their leases have lapsed for kLapsedWhateverMs (frame/owners.h).
bool ProcessIsStopped(uint32_t) { return false; }

}  // namespace vorn::platform
