#include "frame/library.h"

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

}  // namespace vorn
