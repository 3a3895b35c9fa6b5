#include "serve_system.h"

#include <csignal>
#include <cstdlib>

namespace vorn_board::serve {

void ChooseBoard(const std::string& name) { setenv("QMXSIM_BOARD", name.c_str(), 1); }

// A write to a socket the peer closed raises SIGPIPE, which would end the process.
void SurviveClosedConnections() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vorn_board::serve
