#include "sim/board_wake.h"

#include "sim/board_attach.h"
#include "sim/futex.h"
#include "sim/physics.h"

namespace qmxsim {

std::atomic<uint32_t>& BoardThreadWord(Board& board, int slot) {
    return slot >= 0 && slot < kProcessSlots ? board.slots[slot].wake_seq : board.wake_seq;
}

void WakeBoardThread(Board& board, int slot) { FutexBumpAndWakeAll(board, BoardThreadWord(board, slot)); }

int SlotToWake(Board& board) {
    // Only the receiver's thread sleeps until the next due time, so only it
    // needs telling when that moved earlier; later is found out on waking.
    bool wake = PublishNextDue(board) || board.wake_pending != 0;
    board.wake_pending = 0;
    return wake ? board.device.receiver_slot : kNoSlot;
}

void WakeEveryBoardThread(Board& board) {
    FutexBumpAndWakeAll(board, board.wake_seq);
    for (ProcessSlot& slot : board.slots) FutexBumpAndWakeAll(board, slot.wake_seq);
    FutexBumpAndWakeAll(board, board.delivered_seq);
}

}  // namespace qmxsim
