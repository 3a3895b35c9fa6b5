#include "cabinet_names.h"

#include "cabinet_layout.h"

namespace vorn_board {

namespace {

// The names of one part of the layout, numbers `first` on; a name the layout
// made up for a number it was not given ("Switch 7") counts as none.
template <size_t N>
void TakeNames(const vorn_tools::Json& layout, const char* key, const std::string& noun, int first,
               std::array<std::string, N>& names) {
    for (size_t i = 0; i < N; ++i) {
        std::string number = std::to_string(first + int(i));
        std::string name = layout.at(key).at(number).value("name", "");
        names[i] = name == noun + " " + number ? "" : name;
    }
}

}  // namespace

CabinetNames ReadCabinetNames(const std::string& path) {
    vorn_tools::Json layout = serve::LoadCabinetLayout(std::filesystem::path(path)).json;
    CabinetNames names;
    TakeNames(layout, "switches", "Switch", 1, names.switches);
    TakeNames(layout, "lamps", "Lamp", 1, names.outputs);
    TakeNames(layout, "meters", "Meter", 0, names.meters);
    TakeNames(layout, "hoppers", "Hopper", 0, names.hoppers);
    return names;
}

}  // namespace vorn_board
