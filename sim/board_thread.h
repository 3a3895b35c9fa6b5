// The board thread of a process: it keeps the process's slot (its sign of
// life), runs timed behaviour when it falls due, and, in the process that
// registered the callback, delivers the input events.
#ifndef QMXSIM_BOARD_THREAD_H
#define QMXSIM_BOARD_THREAD_H

#include "sim/board_attach.h"

namespace qmxsim {

// Starts the thread for a fresh mapping and waits until it holds a slot (or
// found none). false if no thread could be started.
bool StartBoardThread(Mapping& mapping);
bool OnBoardThread(const Mapping& mapping);

}  // namespace qmxsim

#endif
