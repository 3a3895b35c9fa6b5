#include "sim/events.h"

#include "sim/robust_mutex.h"

namespace qmxsim {

namespace {
bool PortReportsBit(const Board& board, int port, int bit) {
    return board.inputs.enabled[port] != 0 && (board.inputs.bit_mask[port] & (1u << bit)) != 0;
}

void Push(Board& board, const PendingEvent& event) {
    EventQueue& queue = board.events;
    if (queue.tail - queue.head == kEventRing) {
        ++queue.head;  // the receiver is far behind: the oldest change is lost
        ++queue.discarded;
    }
    queue.ring[queue.tail % kEventRing] = event;
    ++queue.tail;
    ++queue.queued;
    board.wake_pending = 1;  // the receiver's thread delivers it
}
}  // namespace

void EmitInputEvent(Board& board, int port, int bit, bool now_high) {
    if (!PortReportsBit(board, port, bit) || !ReceiverAlive(board)) return;
    PendingEvent event{};
    event.port = static_cast<uint8_t>(port);
    event.bit = static_cast<uint8_t>(bit);
    event.level = now_high ? kEventLevelHigh : EVENT_LEVEL_LOW;
    Push(board, event);
}

void RegisterReceiver(Board& board, int slot, uint32_t generation) {
    EventsDiscardPending(board);
    board.device.receiver_slot = slot;
    board.device.receiver_generation = generation;
    board.wake_pending = 1;  // its board thread keeps the board's time from now on
}

void UnregisterReceiver(Board& board) {
    EventsDiscardPending(board);
    board.device.receiver_slot = -1;
}

bool ReceiverAlive(Board& board) {
    int slot = board.device.receiver_slot;
    if (slot < 0) return false;
    ProcessSlot& process = board.slots[slot];
    // pid is 0 once the process has released its slot, and the generation differs once another
    // process has claimed it. Only if both still match is the slot's lock tried, to catch a
    // process that ended without releasing.
    bool alive = process.generation == board.device.receiver_generation && process.pid != 0;
    if (alive && TryLockRobust(process.alive) == TryLockResult::kLocked) {
        // Its board thread held this for the process's whole life: it is gone.
        process.pid = 0;
        UnlockRobust(process.alive);
        alive = false;
    }
    if (!alive) UnregisterReceiver(board);
    return alive;
}

bool IsReceiver(const Board& board, int slot, uint32_t generation) {
    return slot >= 0 && board.device.receiver_slot == slot && board.device.receiver_generation == generation;
}

int32_t ReceiverPid(const Board& board) {
    int slot = board.device.receiver_slot;
    return slot < 0 ? 0 : board.slots[slot].pid;
}

int TakeEvents(Board& board, int slot, uint32_t generation, PendingEvent* out, int max) {
    // Every process's board thread asks on each round; those that are not the receiver get nothing
    // and leave the ring alone.
    if (!IsReceiver(board, slot, generation)) return 0;
    EventQueue& queue = board.events;
    int taken = 0;
    while (taken < max && queue.head != queue.tail) {
        out[taken++] = queue.ring[queue.head % kEventRing];
        // A taken event is not yet counted as delivered: Deliver does that after the callback, so
        // a flush also waits for events in flight.
        ++queue.head;
    }
    return taken;
}

void EventsDiscardPending(Board& board) {
    EventQueue& queue = board.events;
    // Counting the dropped events keeps a flush from waiting for them: head 7 and tail 10 add 3.
    queue.discarded += queue.tail - queue.head;
    queue.head = queue.tail;
}

}  // namespace qmxsim
