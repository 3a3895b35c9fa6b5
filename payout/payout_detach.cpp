// Placeholder until the subsystem keeps threads or hooks of its own.
#include "frame/library.h"

namespace vorn::payout {

void StopWorkersForDetach() {}

}  // namespace vorn::payout
