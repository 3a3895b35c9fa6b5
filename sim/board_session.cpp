/*
 * Ties the board protocol to object lifetime: whoever gets the lock sees due changes already
 * applied. Failure shows only in ok() or status(), to be checked before using the board.
 */
#include "sim/board_session.h"

#include <algorithm>

#include "sim/board_clock.h"
#include "sim/board_wake.h"
#include "sim/physics.h"
#include "sim/robust_mutex.h"

namespace qmxsim {

LockedBoard::LockedBoard(Board& board) : board_(board) {
    locked_ = LockRobust(board_.lock);
    if (!locked_) return;
    // Time never falls behind what physics has already run.
    now_ = std::max(BoardNow(board_), board_.physics_ns);
    AdvancePhysics(board_, now_);
}

void LockedBoard::AdvanceTo(uint64_t now) {
    now_ = std::max(now, now_);
    AdvancePhysics(board_, now_);
}

LockedBoard::~LockedBoard() {
    if (!locked_) return;
    // Chosen under the lock, but woken after it.
    int wake = SlotToWake(board_);
    UnlockRobust(board_.lock);
    if (wake >= 0) WakeBoardThread(board_, wake);
}

BoardSession::BoardSession(AttachFor purpose) : ref_(purpose), status_(ref_.status()) {
    if (status_ != QMXSIM_OK) return;
    locked_.emplace(ref_.board());
    if (!locked_->ok()) {
        locked_.reset();
        status_ = QMXSIM_E_NO_BOARD;
    }
}

}  // namespace qmxsim
