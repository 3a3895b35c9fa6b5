/*
 * Orders start and stop of the library: the frame attaches before the inputs hook runs, and
 * payout, meters and lamps are wound down before the frame detaches, while Ready() still holds and
 * driver calls still work.
 */
#include "frame/library.h"

#include "frame/logging.h"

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
    outputs::StopLampThreadForDetach();
    frame::Detach(processExit);
}

void LibraryDetachAfterThreadsEnded() {
    if (!frame::Ready()) return;
    frame::SilenceConsole();
    payout::FinishWorkersAfterThreadsEnded();
    meters::FinishThreadAfterThreadsEnded();
    outputs::ForgetLampThreadAfterThreadsEnded();
    frame::Detach(true);
}

}  // namespace vorn
