// The cabinet layout: names, keys, colours and places of a cabinet's switches,
// lamps, meters and hoppers (README.md, "The cabinet layout").
#ifndef VORN_BOARD_SERVE_CABINET_LAYOUT_H
#define VORN_BOARD_SERVE_CABINET_LAYOUT_H

#include <filesystem>
#include <optional>
#include <string>

#include "results.h"

namespace vorn_board::serve {

struct CabinetLayout {
    vorn_tools::Json json;                            // every switch, lamp, meter and hopper named
    std::optional<std::filesystem::path> background;  // the picture's file
};

// Reads and checks a layout file; throws vorn_tools::UsageError naming what
// is wrong. Without a file: the numbers as names.
CabinetLayout LoadCabinetLayout(const std::optional<std::filesystem::path>& file);

}  // namespace vorn_board::serve

#endif
