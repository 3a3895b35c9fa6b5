// The simulated board's state as JSON values (the --json reports of
// vorn-board) and as text for a person.
#ifndef VORN_BOARD_BOARD_REPORT_H
#define VORN_BOARD_BOARD_REPORT_H

#include <string>

#include "results.h"
#include "sim/qmxsim.h"

namespace vorn_board {

using vorn_tools::Json;

// Each throws vorn_tools::Failure when the board does not answer.
Json DeviceReport();
Json InputsReport();  // levels and the driver's input configuration
Json OutputsReport();
Json SwitchReport(int n);
Json MeterReport(int meter);
Json HopperReport(int hopper);
Json SramReport();    // geometry, aliases and file
Json StatusReport();  // all of the above, meters wired and hoppers fitted only
Json JournalEntryReport(const qmxsim_journal_entry& entry);

std::string StatusText(const Json& status);
std::string MeterText(const Json& meter);
std::string HopperText(const Json& hopper);
std::string SramText(const Json& sram);
std::string JournalEntryText(const Json& entry);

// Throws vorn_tools::Failure naming the board's status when it is negative;
// returns it otherwise.
int Checked(int status);

}  // namespace vorn_board

#endif
