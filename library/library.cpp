#include "library/library.h"

#include "device/event_receiver.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "inputs/inputs_attach.h"
#include "meters/meter_thread.h"
#include "meters/meters_attach.h"
#include "outputs/lamp_thread.h"
#include "outputs/outputs_attach.h"
#include "payout/payout_devices.h"
#include "payout/worker_threads.h"

namespace vorn {

bool LibraryAttach(const frame::AttachOptions& options) {
    if (!frame::Attach(options)) return false;
    frame::SetLeaving(false);
    inputs::OnAttach();
    outputs::OnAttach();
    meters::OnAttach();
    device::OnAttach();
    return true;
}

// A leaving process repairs nothing (it could start threads on its way out);
// the processes that stay do.
void LibraryDetach(bool processExit) {
    if (!frame::Ready()) return;
    frame::SetLeaving(true);
    payout::StopWorkersForDetach();
    // A library attached again in this process starts with no device, as loaded.
    payout::ForgetDevices();
    meters::StopThreadForDetach();
    outputs::StopLampThread();
    frame::Detach(processExit);
}

void LibraryDetachAfterThreadsEnded() {
    if (!frame::Ready()) return;
    frame::SetLeaving(true);
    frame::SilenceConsole();
    payout::FinishWorkersAfterThreadsEnded();
    meters::FinishThreadAfterThreadsEnded();
    outputs::ForgetEndedLampThread();
    frame::Detach(true);
}

}  // namespace vorn
