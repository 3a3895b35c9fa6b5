// Timed behaviour of the board (debounce, switch pulses, hopper coins), run in
// time order up to a given board time by whoever holds the board lock. Every
// process on the board has a board thread that sleeps until the next due time
// and then catches up, so changes happen on time even when nobody calls in; any
// request catches up first as well, so what it sees is always current.
#ifndef QMXSIM_PHYSICS_H
#define QMXSIM_PHYSICS_H

#include "sim/board_layout.h"

namespace qmxsim {

void AdvancePhysics(Board& board, uint64_t now);
// Stores the earliest due time for the board threads; true if it moved earlier
// (the sleepers must be woken to shorten their sleep).
bool PublishNextDue(Board& board);

}  // namespace qmxsim

#endif
