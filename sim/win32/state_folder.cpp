#include <windows.h>

#include "sim/board_names.h"

namespace qmxsim {

namespace {
bool IsSeparator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string DefaultStateFolder() {
    std::string local = Environment("LOCALAPPDATA");
    if (!local.empty()) return local + "\\vorn-sim";
    std::string temp = Environment("TEMP");
    return (temp.empty() ? std::string(".") : temp) + "\\vorn-sim";
}

// Folders are made under the default security, which gives the user alone
// (and the system) access beneath the user's profile.
bool MakeParentFolders(const std::string& file_path) {
    // Past a drive ("C:\") or share ("\\host\share\") prefix: those exist or cannot be made.
    size_t start = 1;
    if (file_path.size() > 2 && file_path[1] == ':') start = 3;
    for (size_t i = start; i < file_path.size(); ++i) {
        if (!IsSeparator(file_path[i])) continue;
        std::string folder = file_path.substr(0, i);
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            // A share's host and name are no folders to make.
            if (folder.rfind("\\\\", 0) == 0 || folder.rfind("//", 0) == 0) continue;
            return false;
        }
    }
    return true;
}

}  // namespace qmxsim
