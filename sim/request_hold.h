// Holding the caller of one request (qmxsim_hold_set): the request is carried
// out and journaled, then its caller waits outside the board lock until the
// hold is let go.
#ifndef QMXSIM_REQUEST_HOLD_H
#define QMXSIM_REQUEST_HOLD_H

#include <cstdint>

#include "sim/board_layout.h"

namespace qmxsim {

// Under the board lock: no hold, and a caller held by the last one let go.
void HoldReset(Board& board);
// Under the board lock: holds the caller of request `seq` from now on (0 none).
// QMXSIM_E_ARGUMENT when that request has come already.
int SetHold(Board& board, uint64_t seq);
qmxsim_hold_state HoldState(const Board& board);

// Under the board lock, for the request just journaled as `seq`: whether its
// caller must wait (it is then on record as held).
bool TakeHeldCaller(Board& board, uint64_t seq, int32_t pid);
// Without the board lock: returns once the hold at `seq` is let go or the
// board is powered off.
void WaitWhileHeld(Board& board, uint64_t seq);
// Without the board lock: waits until a caller is held. QMXSIM_E_TIMEOUT, or
// QMXSIM_E_NO_BOARD once the board is powered off.
int WaitForHeldCaller(Board& board, uint32_t timeout_ms);

}  // namespace qmxsim

#endif
