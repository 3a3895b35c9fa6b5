#include "inputs/inputs_attach.h"

#include "frame/state_lock.h"
#include "inputs/driver_events.h"

namespace vorn::inputs {

// Every process drains the shared event queue whenever it takes or lets go of
// the state lock: events of the process whose callback is registered reach the
// image while any process holds the lock.
void OnAttach() { frame::SetStateLockDrain(DrainInputEvents, &SharedInputEvents().PendingFlag()); }

}  // namespace vorn::inputs
