// Which board thread is woken for what. Each process's board thread sleeps on
// a word of its own (its slot's), so a change wakes only the thread that has
// work for it: the receiver's, which delivers the events and keeps the board's
// time. Every other board thread only holds its slot and waits for the end.
#ifndef QMXSIM_BOARD_WAKE_H
#define QMXSIM_BOARD_WAKE_H

#include <atomic>
#include <cstdint>

#include "sim/board_layout.h"

namespace qmxsim {

// The word the board thread of `slot` sleeps on (kNoSlot: the board's own).
std::atomic<uint32_t>& BoardThreadWord(Board& board, int slot);
void WakeBoardThread(Board& board, int slot);
// Under the board lock: the slot whose thread the changes made so far need
// woken once the lock is let go, or kNoSlot (nobody).
int SlotToWake(Board& board);
// Power-off: every board thread and every waiter for deliveries.
void WakeEveryBoardThread(Board& board);

}  // namespace qmxsim

#endif
