// The commands of vorn-board, each taking the words after its name.
#ifndef VORN_BOARD_COMMANDS_H
#define VORN_BOARD_COMMANDS_H

#include <string>
#include <vector>

namespace vorn_board {

using Words = std::vector<std::string>;

// Thrown for a command line that cannot be carried out; main prints it.
struct UsageError {
    std::string message;
};

int Status(const Words& words);
int Switch(const Words& words);
int Hopper(const Words& words);
int Meter(const Words& words);
int Sram(const Words& words);
int Fail(const Words& words);
int Journal(const Words& words);
int Reset(const Words& words);

}  // namespace vorn_board

#endif
