/*
 * Turns environment variables into a board name and the path of its SRAM file, filling in defaults
 * for what is unset or empty.
 */
#include "sim/board_names.h"

#include <cstdlib>

namespace qmxsim {

namespace {
constexpr const char* kDefaultBoardName = "main";
constexpr size_t kMaxBoardName = 64;

bool IsUsableBoardName(const std::string& name) {
    if (name.empty() || name.size() > kMaxBoardName) return false;
    for (char c : name) {
        // No slash gets through, so the name stays one path component in the SRAM path.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                  c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string Environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string();
}

std::string BoardNameFromEnvironment() {
    std::string name = Environment("QMXSIM_BOARD");
    if (name.empty()) return kDefaultBoardName;
    // An unusable name gives an empty string, not the default, so callers can tell it from an
    // unset one.
    return IsUsableBoardName(name) ? name : std::string();
}

std::string SramPathFromEnvironment(const std::string& board_name) {
    std::string file = Environment("QMXSIM_SRAM_FILE");
    if (!file.empty()) return file;
    std::string folder = Environment("QMXSIM_STATE_DIR");
    if (folder.empty()) folder = DefaultStateFolder();
    return folder + "/" + board_name + ".sram";
}

}  // namespace qmxsim
