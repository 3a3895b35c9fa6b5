#include "platform/platform.h"

namespace vorn::platform {

// Windows tells whether another process's threads are suspended only by
// suspending them once more and reading the count that returns; doing that to
// a process on its way out (a meter pulse being finished by its detach) cut
// the pulse short under wine. So a stopped process is never seen as such
// here, and its owners are taken once their leases have lapsed for
// kLapsedWhateverMs (frame/owners.h).
bool ProcessIsStopped(uint32_t) { return false; }

}  // namespace vorn::platform
