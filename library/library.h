// Loading and unloading the library as a whole: the frame plus the subsystems
// that keep threads or hooks of their own.
#ifndef VORN_LIBRARY_LIBRARY_H
#define VORN_LIBRARY_LIBRARY_H

#include "frame/frame.h"

namespace vorn {

bool LibraryAttach(const frame::AttachOptions& options);
// Ends this process's threads (payout workers, meter thread, lamp thread, in
// that order), so no motor or meter coil is left on, then detaches the frame.
void LibraryDetach(bool processExit);
// Detaches at a process exit where the system has already ended every other
// thread of the process (Windows): what this process's threads would have done
// on their way out (motors and meter coils off, thread flags cleared) is done
// here, without waiting for any of them and without printing.
void LibraryDetachAfterThreadsEnded();

}  // namespace vorn

#endif
