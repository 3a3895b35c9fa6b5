// This process and thread as the board tells them apart.
#ifndef QMXSIM_THIS_PROCESS_H
#define QMXSIM_THIS_PROCESS_H

#include <cstdint>

namespace qmxsim {

int32_t CurrentProcessId();
uint64_t CurrentThreadId();
// Handlers around fork, once per process (nothing where there is no fork).
void InstallForkHandlersOnce(void (*prepare)(), void (*in_parent)(), void (*in_child)());

}  // namespace qmxsim

#endif
