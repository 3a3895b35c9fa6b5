// What the server asks of the system, per system (posix/ or win32/ beside this file).
#ifndef VORN_BOARD_SERVE_SYSTEM_H
#define VORN_BOARD_SERVE_SYSTEM_H

#include <string>

namespace vorn_board::serve {

// Sets QMXSIM_BOARD for this process, before its first board call reads it.
void ChooseBoard(const std::string& name);
// A page closed in the middle of a write is that stream's end, not the server's.
void SurviveClosedConnections();

}  // namespace vorn_board::serve

#endif
