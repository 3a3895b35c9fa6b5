#include "cabinet_layout.h"

#include <fstream>

#include "tool_cli.h"

namespace vorn_board::serve {

namespace {

using vorn_tools::Json;
using vorn_tools::UsageError;

struct Part {
    const char* key;
    const char* noun;
    int first, last;
};
constexpr Part kParts[] = {
    {"switches", "Switch", 1, 32}, {"lamps", "Lamp", 1, 32}, {"meters", "Meter", 0, 31}, {"hoppers", "Hopper", 0, 9}};

int NumberOf(const std::string& key, const Part& part) {
    size_t used = 0;
    int number = -1;
    try {
        number = std::stoi(key, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != key.size() || number < part.first || number > part.last) {
        throw UsageError(std::string("layout: ") + part.key + " has \"" + key + "\"; numbers are " +
                         std::to_string(part.first) + ".." + std::to_string(part.last));
    }
    return number;
}

// Every number of the part, with the layout's entry or a name of its own.
Json NamedPart(const Json& given, const Part& part) {
    if (!given.is_null() && !given.is_object())
        throw UsageError(std::string("layout: ") + part.key + " must be an object");
    Json named = Json::object();
    for (int n = part.first; n <= part.last; ++n) {
        named[std::to_string(n)] = {{"name", std::string(part.noun) + " " + std::to_string(n)}};
    }
    if (given.is_object()) {
        for (const auto& [key, entry] : given.items()) {
            if (!entry.is_object())
                throw UsageError(std::string("layout: ") + part.key + "." + key + " must be an object");
            named[std::to_string(NumberOf(key, part))].update(entry);
        }
    }
    return named;
}

Json Parse(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw UsageError("cannot read the layout " + file.string());
    try {
        return Json::parse(in);
    } catch (const Json::exception& error) {
        throw UsageError("layout " + file.string() + ": " + error.what());
    }
}

}  // namespace

CabinetLayout LoadCabinetLayout(const std::optional<std::filesystem::path>& file) {
    Json given = file ? Parse(*file) : Json::object();
    if (!given.is_object()) throw UsageError("layout: the file must hold one JSON object");
    CabinetLayout layout;
    layout.json = given;
    layout.json["name"] = given.value("name", "Simulated board");
    for (const Part& part : kParts) layout.json[part.key] = NamedPart(given.value(part.key, Json()), part);
    if (given.contains("background")) {
        const Json& background = given["background"];
        if (!background.is_object() || !background.contains("image") || !background["image"].is_string()) {
            throw UsageError("layout: background needs an \"image\" file name");
        }
        layout.background = file->parent_path() / background["image"].get<std::string>();
        if (!std::filesystem::is_regular_file(*layout.background)) {
            throw UsageError("layout: no background picture " + layout.background->string());
        }
        layout.json["background"]["url"] = "/api/layout/background";
    }
    return layout;
}

}  // namespace vorn_board::serve
