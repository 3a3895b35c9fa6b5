#include "library/library.h"

#include "frame/logging.h"
#include "inputs/inputs_attach.h"
#include "meters/meter_thread.h"
#include "outputs/lamp_thread.h"
#include "payout/worker_threads.h"

namespace vorn {

bool LibraryAttach(const frame::AttachOptions& options) {
    if (!frame::Attach(options)) return false;
    inputs::OnAttach();
    return true;
}

void LibraryDetach(bool processExit) {
    if (!frame::Ready()) return;
    payout::StopWorkersForDetach();
    meters::StopThreadForDetach();
    outputs::StopLampThread();
    frame::Detach(processExit);
}

void LibraryDetachAfterThreadsEnded() {
    if (!frame::Ready()) return;
    frame::SilenceConsole();
    payout::FinishWorkersAfterThreadsEnded();
    meters::FinishThreadAfterThreadsEnded();
    outputs::ForgetEndedLampThread();
    frame::Detach(true);
}

}  // namespace vorn
