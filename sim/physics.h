// Timed behaviour of the board (debounce, switch pulses, hopper coins), run in
// time order up to a given board time by whoever holds the board lock. The
// board thread of the process that receives the events sleeps until the next
// due time and then catches up, so events come on time even when nobody calls
// in; any request catches up first as well, so what it sees is always current.
// Without a receiver nothing happens that anyone could see between requests.
#ifndef QMXSIM_PHYSICS_H
#define QMXSIM_PHYSICS_H

#include "sim/board_layout.h"

namespace qmxsim {

void AdvancePhysics(Board& board, uint64_t now);
// Stores the earliest due time for the receiver's board thread; true if it
// moved earlier (the sleeper must be woken to shorten its sleep).
bool PublishNextDue(Board& board);

}  // namespace qmxsim

#endif
