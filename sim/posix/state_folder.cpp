/*
 * Picks the state folder from the environment and creates the folders above a file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sim/board_names.h"

namespace qmxsim {

std::string DefaultStateFolder() {
    std::string xdg = Environment("XDG_STATE_HOME");
    if (!xdg.empty()) return xdg + "/vorn-sim";
    std::string home = Environment("HOME");
    if (!home.empty()) return home + "/.local/state/vorn-sim";
    // The user id keeps users apart in the shared /tmp.
    return "/tmp/vorn-sim-" + std::to_string(getuid());
}

bool MakeParentFolders(const std::string& file_path) {
    // Searching from 1 skips the root slash: "/a/b/c" makes "/a", then "/a/b".
    for (size_t slash = file_path.find('/', 1); slash != std::string::npos; slash = file_path.find('/', slash + 1)) {
        std::string folder = file_path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace qmxsim
