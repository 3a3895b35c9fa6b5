#include "outputs/outputs_attach.h"

#include "frame/owners.h"
#include "outputs/lamp_thread.h"
#include "outputs/output_owners.h"
#include "outputs/port_writer.h"

namespace vorn::outputs {

void OnAttach() {
    frame::SetOwnerRepair(frame::OwnerKind::kLampThread, OnLampThreadLost);
    frame::SetOwnerRepair(frame::OwnerKind::kOutput, SwitchOffLostOutput);
    frame::AddStateRepair(ResendOutputWord);
}

}  // namespace vorn::outputs
