#include "sim/request_hold.h"

#include <algorithm>

#include "sim/board_clock.h"
#include "sim/board_session.h"
#include "sim/futex.h"

namespace qmxsim {

namespace {

// A missed wake-up costs at most this: the waiters look again.
constexpr uint64_t kHoldPollNs = 20 * kNsPerMs;

void Changed(Board& board) { FutexBumpAndWakeAll(board, board.hold.changed); }

bool PoweredOff(const Board& board) { return board.powered_off.load(std::memory_order_acquire) != 0; }

// Looks at `condition` under the board lock until it holds (QMXSIM_OK), the
// board is gone (QMXSIM_E_NO_BOARD) or the deadline has passed (QMXSIM_E_TIMEOUT).
template <typename Condition>
int WaitOnHold(Board& board, uint64_t deadline_ns, Condition condition) {
    for (;;) {
        const uint32_t seen = board.hold.changed.load(std::memory_order_acquire);
        {
            LockedBoard locked(board);
            if (!locked.ok() || PoweredOff(board)) return QMXSIM_E_NO_BOARD;
            if (condition()) return QMXSIM_OK;
        }
        const uint64_t now = MonotonicNs();
        if (now >= deadline_ns) return QMXSIM_E_TIMEOUT;
        FutexWait(board, board.hold.changed, seen, std::min(deadline_ns - now, kHoldPollNs));
    }
}

}  // namespace

void HoldReset(Board& board) {
    board.hold.seq = 0;
    board.hold.held_pid = 0;
    Changed(board);
}

int SetHold(Board& board, uint64_t seq) {
    if (seq != 0 && seq < board.journal.next_seq) return QMXSIM_E_ARGUMENT;
    board.hold.seq = seq;
    board.hold.held_pid = 0;
    Changed(board);
    return QMXSIM_OK;
}

qmxsim_hold_state HoldState(const Board& board) {
    qmxsim_hold_state state{};
    state.seq = board.hold.seq;
    state.held_pid = board.hold.held_pid;
    return state;
}

bool TakeHeldCaller(Board& board, uint64_t seq, int32_t pid) {
    if (board.hold.seq == 0 || board.hold.seq != seq) return false;
    board.hold.held_pid = pid;
    Changed(board);
    return true;
}

void WaitWhileHeld(Board& board, uint64_t seq) {
    WaitOnHold(board, kNever, [&] { return board.hold.seq != seq; });
}

int WaitForHeldCaller(Board& board, uint32_t timeout_ms) {
    const uint64_t deadline = MonotonicNs() + uint64_t{timeout_ms} * kNsPerMs;
    return WaitOnHold(board, deadline, [&] { return board.hold.seq != 0 && board.hold.held_pid != 0; });
}

}  // namespace qmxsim
