// Holding the board: its lock taken, timed behaviour run up to now, and on
// release the receiver's board thread woken if anything needs it.
#ifndef QMXSIM_BOARD_SESSION_H
#define QMXSIM_BOARD_SESSION_H

#include <optional>

#include "sim/board_attach.h"

namespace qmxsim {

class LockedBoard {
public:
    explicit LockedBoard(Board& board);
    ~LockedBoard();
    LockedBoard(const LockedBoard&) = delete;
    LockedBoard& operator=(const LockedBoard&) = delete;
    bool ok() const { return locked_; }
    uint64_t now() const { return now_; }
    // Moves board time to `now` (manual clock), running what falls due.
    void AdvanceTo(uint64_t now);

private:
    Board& board_;
    bool locked_ = false;
    uint64_t now_ = 0;
};

// A reference to the process's board plus its lock.
class BoardSession {
public:
    explicit BoardSession(AttachFor purpose);
    int status() const { return status_; }
    Board& board() const { return ref_.board(); }
    Mapping& mapping() const { return ref_.mapping(); }
    uint64_t now() const { return locked_->now(); }
    LockedBoard& locked() { return *locked_; }
    // Lets go of the board lock early; the board stays mapped until the end.
    void Unlock() { locked_.reset(); }

private:
    BoardRef ref_;
    std::optional<LockedBoard> locked_;
    int status_;
};

}  // namespace qmxsim

#endif
