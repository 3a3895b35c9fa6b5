/*
 * Steps the board through its due moments in time order; PublishNextDue then makes the next one
 * known to sleepers.
 */
#include "sim/physics.h"

#include <algorithm>

#include "sim/hopper.h"
#include "sim/inputs.h"

namespace qmxsim {

namespace {
uint64_t NextDue(const Board& board) { return std::min(InputsNextDue(board), HoppersNextDue(board)); }
}  // namespace

void AdvancePhysics(Board& board, uint64_t now) {
    for (;;) {
        // Asked afresh each round, since a step can create a new due time, such as the debounce of
        // a sensor that a coin has just closed.
        uint64_t due = NextDue(board);
        if (due == kNever || due > now) break;
        // Something set in the past (a debounce shortened later) happens now.
        uint64_t at = std::max(due, board.physics_ns);
        board.physics_ns = at;
        RunHoppersDue(board, at);
        RunInputsDue(board, at);
    }
    board.physics_ns = std::max(board.physics_ns, now);
}

bool PublishNextDue(Board& board) {
    uint64_t due = NextDue(board);
    uint64_t before = board.next_due_ns.exchange(due, std::memory_order_acq_rel);
    return due < before;
}

}  // namespace qmxsim
