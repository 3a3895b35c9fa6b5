// The queue of input events for the registered callback, and the liveness of
// the process that registered it. All under the board lock.
#ifndef QMXSIM_EVENTS_H
#define QMXSIM_EVENTS_H

#include "sim/board_layout.h"

namespace qmxsim {

constexpr int32_t kEventLevelHigh = 1;

// Queues a change of driver input port `port`, bit `bit`, if the port reports
// that bit and a live process has registered a callback.
void EmitInputEvent(Board& board, int port, int bit, bool now_high);

void RegisterReceiver(Board& board, int slot, uint32_t generation);
void UnregisterReceiver(Board& board);
// False when nobody is registered or the registered process has died (the
// registration and its pending events are then dropped).
bool ReceiverAlive(Board& board);
bool IsReceiver(const Board& board, int slot, uint32_t generation);
int32_t ReceiverPid(const Board& board);

// Takes up to `max` pending events for the receiver in (slot, generation).
int TakeEvents(Board& board, int slot, uint32_t generation, PendingEvent* out, int max);
void EventsDiscardPending(Board& board);

}  // namespace qmxsim

#endif
