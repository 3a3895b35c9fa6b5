// Names and paths of the board, taken from the environment at attach time.
#ifndef QMXSIM_BOARD_NAMES_H
#define QMXSIM_BOARD_NAMES_H

#include <string>

namespace qmxsim {

// The variable's value, empty if it is not set.
std::string Environment(const char* variable);
// Empty when QMXSIM_BOARD holds a name that cannot be used.
std::string BoardNameFromEnvironment();
std::string SramPathFromEnvironment(const std::string& board_name);
// Where the board keeps its files unless told otherwise: the user's state
// folder of the system.
std::string DefaultStateFolder();
// Creates the missing folders of a file's path, owner-only.
bool MakeParentFolders(const std::string& file_path);

}  // namespace qmxsim

#endif
