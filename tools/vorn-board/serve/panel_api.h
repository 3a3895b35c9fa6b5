// The routes of the front panel's server: the page, the JSON API and the
// stream (README.md, "API").
#ifndef VORN_BOARD_SERVE_PANEL_API_H
#define VORN_BOARD_SERVE_PANEL_API_H

#include <httplib.h>

#include "cabinet_layout.h"
#include "event_log.h"

namespace vorn_board::serve {

void AddPanelRoutes(httplib::Server& server, EventLog& log, const CabinetLayout& layout);

}  // namespace vorn_board::serve

#endif
