// The names a cabinet layout file gives the board's switches, outputs (lamps,
// motors, coils), meters and hoppers, for tools that label the board's signals.
#ifndef VORN_BOARD_CABINET_NAMES_H
#define VORN_BOARD_CABINET_NAMES_H

#include <array>
#include <string>

#include "sim/qmxsim.h"

namespace vorn_board {

struct CabinetNames {
    std::array<std::string, 32> switches;  // [n - 1]; empty: no name
    std::array<std::string, 32> outputs;   // [n - 1]
    std::array<std::string, QMXSIM_METERS> meters;
    std::array<std::string, QMXSIM_HOPPERS> hoppers;
};

// The names the layout file at `path` gives (serve/cabinet_layout.h reads
// it); throws vorn_tools::UsageError when it cannot be read or is no layout.
CabinetNames ReadCabinetNames(const std::string& path);

}  // namespace vorn_board

#endif
