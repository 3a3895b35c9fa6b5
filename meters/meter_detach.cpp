// Placeholder until the subsystem keeps threads or hooks of its own.
#include "frame/library.h"

namespace vorn::meters {

void StopThreadForDetach() {}

}  // namespace vorn::meters
