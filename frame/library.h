// Loading and unloading the library as a whole: the frame plus the subsystems
// that keep threads or hooks of their own.
#ifndef VORN_FRAME_LIBRARY_H
#define VORN_FRAME_LIBRARY_H

#include "frame/frame.h"

namespace vorn {

bool LibraryAttach(const frame::AttachOptions& options);
// Ends this process's threads (payout workers, meter thread, lamp thread, in
// that order), so no motor or meter coil is left on, then detaches the frame.
void LibraryDetach(bool processExit);

// What the subsystems do at attach and detach.
namespace inputs {
void OnAttach();
}
namespace payout {
void StopWorkersForDetach();
}
namespace meters {
void StopThreadForDetach();
}
namespace outputs {
void StopLampThreadForDetach();
}

}  // namespace vorn

#endif
