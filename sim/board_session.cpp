/*
 * Brackets use of the board: locking runs overdue physics, unlocking publishes the next due time
 * and wakes threads if needed.
 */
#include "sim/board_session.h"

#include <algorithm>

#include "sim/board_clock.h"
#include "sim/futex.h"
#include "sim/physics.h"
#include "sim/robust_mutex.h"

namespace qmxsim {

LockedBoard::LockedBoard(Board& board) : board_(board) {
    locked_ = LockRobust(board_.lock);
    if (!locked_) return;
    // Keeps board time from running backwards when the clock reads earlier than physics already
    // run.
    now_ = std::max(BoardNow(board_), board_.physics_ns);
    AdvancePhysics(board_, now_);
}

void LockedBoard::AdvanceTo(uint64_t now) {
    now_ = std::max(now, now_);
    AdvancePhysics(board_, now_);
}

LockedBoard::~LockedBoard() {
    if (!locked_) return;
    // PublishNextDue stands first so that it runs even when a wake is already pending.
    bool wake = PublishNextDue(board_) || board_.wake_pending != 0;
    board_.wake_pending = 0;
    UnlockRobust(board_.lock);
    if (wake) FutexBumpAndWakeAll(board_, board_.wake_seq);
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
