#include "serve_system.h"

#include <cstdlib>

namespace vorn_board::serve {

// _putenv_s sets the process's environment too, where the board's DLL reads it.
void ChooseBoard(const std::string& name) { _putenv_s("QMXSIM_BOARD", name.c_str()); }

// Winsock answers a write to a closed socket with an error, never a signal.
void SurviveClosedConnections() {}

}  // namespace vorn_board::serve
