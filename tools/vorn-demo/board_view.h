// The compact live view of the board on the terminal.
#ifndef VORN_DEMO_BOARD_VIEW_H
#define VORN_DEMO_BOARD_VIEW_H

#include <cstdint>
#include <deque>
#include <string>

namespace demo {

struct GameFacts {
    std::string boardName;
    int round = 0;
    int rounds = 0;  // 0: forever
    uint32_t credits = 0;
    int sramBanks = 0;
    int sramBankKiB = 0;
    std::string phase;
    std::string message;
};

class BoardView {
public:
    // In place on a terminal; otherwise only changes of the message are written.
    BoardView(int fd, bool inPlace) : fd_(fd), inPlace_(inPlace) {}
    void Draw(const GameFacts& facts, const std::deque<std::string>& libraryLines);
    void Say(const std::string& line);

private:
    std::string Frame(const GameFacts& facts, const std::deque<std::string>& libraryLines) const;
    void Write(const std::string& text) const;

    int fd_;
    bool inPlace_;
    int linesDrawn_ = 0;
    std::string lastMessage_;
};

}  // namespace demo

#endif
