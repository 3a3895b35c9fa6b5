#include "cabinet_names.h"

#include <charconv>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tool_cli.h"

namespace vorn_board {

namespace {

using nlohmann::json;

// Part `key` of the layout: {"N": {"name": "...", ...}, ...}, N from `first`
// to first + names.size() - 1.
template <size_t N>
void TakeNames(const json& layout, const char* key, int first, std::array<std::string, N>& names) {
    if (!layout.contains(key)) return;
    for (const auto& item : layout.at(key).items()) {
        const std::string& number_text = item.key();
        const json& entry = item.value();
        int number = -1;
        auto [end, error] = std::from_chars(number_text.data(), number_text.data() + number_text.size(), number);
        if (error != std::errc() || end != number_text.data() + number_text.size() || number < first ||
            number >= first + int(N)) {
            throw vorn_tools::Failure(std::string(key) + ": '" + number_text + "' is no number " +
                                      std::to_string(first) + ".." + std::to_string(first + int(N) - 1));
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
        TakeNames(layout, "switches", 1, names.switches);
        TakeNames(layout, "lamps", 1, names.outputs);
        TakeNames(layout, "meters", 0, names.meters);
        TakeNames(layout, "hoppers", 0, names.hoppers);
    } catch (const json::exception& error) {
        throw vorn_tools::Failure("layout file " + path + ": " + error.what());
    }
    return names;
}

}  // namespace vorn_board
