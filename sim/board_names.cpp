#include "sim/board_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace qmxsim {

namespace {
constexpr const char* kDefaultBoardName = "main";
constexpr size_t kMaxBoardName = 64;

bool IsUsableBoardName(const std::string& name) {
    if (name.empty() || name.size() > kMaxBoardName) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::string Environment(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::string(value) : std::string();
}

std::string DefaultStateFolder() {
    std::string xdg = Environment("XDG_STATE_HOME");
    if (!xdg.empty()) return xdg + "/vorn-sim";
    std::string home = Environment("HOME");
    if (!home.empty()) return home + "/.local/state/vorn-sim";
    return "/tmp/vorn-sim-" + std::to_string(getuid());
}
}  // namespace

std::string BoardNameFromEnvironment() {
    std::string name = Environment("QMXSIM_BOARD");
    if (name.empty()) return kDefaultBoardName;
    return IsUsableBoardName(name) ? name : std::string();
}

std::string SharedMemoryName(const std::string& board_name) { return "/vorn-sim." + board_name; }

std::string SramPathFromEnvironment(const std::string& board_name) {
    std::string file = Environment("QMXSIM_SRAM_FILE");
    if (!file.empty()) return file;
    std::string folder = Environment("QMXSIM_STATE_DIR");
    if (folder.empty()) folder = DefaultStateFolder();
    return folder + "/" + board_name + ".sram";
}

bool MakeParentFolders(const std::string& file_path) {
    for (size_t slash = file_path.find('/', 1); slash != std::string::npos; slash = file_path.find('/', slash + 1)) {
        std::string folder = file_path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace qmxsim
