#include "meters/meters_attach.h"

#include "frame/owners.h"
#include "meters/meter_thread.h"

namespace vorn::meters {

void OnAttach() { frame::SetOwnerRepair(frame::OwnerKind::kMeterThread, OnMeterThreadLost); }

}  // namespace vorn::meters
