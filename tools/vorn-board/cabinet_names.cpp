#include "cabinet_names.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "tool_cli.h"

namespace vorn_board {

namespace {

using nlohmann::json;

// Each entry of list `key` of the layout: {"<numberKey>": N, "name": "..."},
// N from `first` to first + names.size() - 1.
template <size_t N>
void TakeNames(const json& layout, const char* key, const char* numberKey, int first,
               std::array<std::string, N>& names) {
    if (!layout.contains(key)) return;
    for (const json& entry : layout.at(key)) {
        int number = entry.at(numberKey).get<int>();
        if (number < first || number >= first + int(N)) {
            throw vorn_tools::Failure(std::string(key) + ": " + numberKey + " " + std::to_string(number) +
                                      " is out of range");
        }
        if (entry.contains("name")) names[size_t(number - first)] = entry.at("name").get<std::string>();
    }
}

}  // namespace

CabinetNames ReadCabinetNames(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw vorn_tools::Failure("cannot read the layout file " + path);
    CabinetNames names;
    try {
        json layout = json::parse(in);
        TakeNames(layout, "switches", "switch", 1, names.switches);
        TakeNames(layout, "lamps", "output", 1, names.outputs);
        TakeNames(layout, "meters", "meter", 0, names.meters);
        TakeNames(layout, "hoppers", "hopper", 0, names.hoppers);
    } catch (const json::exception& error) {
        throw vorn_tools::Failure("layout file " + path + ": " + error.what());
    }
    return names;
}

}  // namespace vorn_board
