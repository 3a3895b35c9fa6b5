#include "sim/board_thread.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

#include "sim/board_clock.h"
#include "sim/board_session.h"
#include "sim/board_wake.h"
#include "sim/events.h"
#include "sim/futex.h"
#include "sim/prompt_thread.h"
#include "sim/robust_mutex.h"
#include "sim/this_process.h"

namespace qmxsim {

namespace {
constexpr int kBatch = 64;
// Sleeps are cut short by every change that concerns the thread, so this only
// bounds how late a power-off by a process that died half-way is noticed.
constexpr uint64_t kLongestSleepNs = 200 * kNsPerMs;

void ClaimSlot(Mapping& mapping) {
    Board& board = *mapping.board;
    int claimed = kNoSlot;
    for (int slot = 0; slot < kProcessSlots && claimed == kNoSlot; ++slot) {
        if (TryLockRobust(board.slots[slot].alive) == TryLockResult::kLocked) claimed = slot;
    }
    if (claimed != kNoSlot) {
        LockedBoard locked(board);
        ProcessSlot& slot = board.slots[claimed];
        slot.pid = CurrentProcessId();
        ++slot.generation;
        mapping.slot_generation.store(slot.generation, std::memory_order_relaxed);
    }
    mapping.slot.store(claimed, std::memory_order_release);
}

void ReleaseSlot(Mapping& mapping) {
    int slot = mapping.slot.load(std::memory_order_acquire);
    if (slot < 0) return;
    Board& board = *mapping.board;
    {
        LockedBoard locked(board);
        board.slots[slot].pid = 0;
    }
    UnlockRobust(board.slots[slot].alive);
}

void Deliver(Mapping& mapping, const PendingEvent* events, int count) {
    DriverEventCallback callback = mapping.callback.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        if (callback) callback(EVENT_INPUT_CHANGE, events[i].port, events[i].bit, events[i].level);
        mapping.board->events.delivered.fetch_add(1, std::memory_order_acq_rel);
    }
    FutexBumpAndWakeAll(*mapping.board, mapping.board->delivered_seq);
}

// How long the thread may sleep: the receiver's until the next due time, any
// other's until it is woken (it has nothing timed to do).
uint64_t SleepFor(const Board& board, bool receiver) {
    if (!receiver || board.clock.manual.load(std::memory_order_acquire) != 0) return kLongestSleepNs;
    uint64_t due = board.next_due_ns.load(std::memory_order_acquire);
    uint64_t now = BoardNow(board);
    if (due <= now) return 0;
    return std::min(due - now, kLongestSleepNs);
}

struct Round {
    int taken = 0;
    bool receiver = false;
};

// One round: catch up, take this process's events.
Round RunRound(Mapping& mapping, PendingEvent* batch) {
    LockedBoard locked(*mapping.board);
    if (!locked.ok()) return {};
    int slot = mapping.slot.load(std::memory_order_relaxed);
    uint32_t generation = mapping.slot_generation.load(std::memory_order_relaxed);
    return {TakeEvents(*mapping.board, slot, generation, batch, kBatch), IsReceiver(*mapping.board, slot, generation)};
}

void BoardThreadMain(Mapping& mapping) {
    Board& board = *mapping.board;
    mapping.board_thread_id.store(CurrentThreadId(), std::memory_order_release);
    AskForPromptWakeUps();
    ClaimSlot(mapping);
    std::atomic<uint32_t>& word = BoardThreadWord(board, mapping.slot.load(std::memory_order_relaxed));
    PendingEvent batch[kBatch];
    bool receiver = false;
    uint32_t seen = word.load(std::memory_order_acquire);
    bool woken = true;  // look at the board once at the start
    while (!mapping.stop.load(std::memory_order_acquire)) {
        if (board.powered_off.load(std::memory_order_acquire) != 0) break;
        if (woken || receiver) {
            Round round = RunRound(mapping, batch);
            receiver = round.receiver;
            if (round.taken > 0) {
                Deliver(mapping, batch, round.taken);  // no lock held: the callback may call in
                seen = word.load(std::memory_order_acquire);
                continue;
            }
        }
        uint64_t sleep = SleepFor(board, receiver);
        if (sleep > 0) FutexWait(board, word, seen, sleep);
        uint32_t now_seen = word.load(std::memory_order_acquire);
        woken = now_seen != seen;
        seen = now_seen;
    }
    if (board.powered_off.load(std::memory_order_acquire) != 0) ForgetMapping(&mapping);
    ReleaseSlot(mapping);
    ReleaseMapping(&mapping);
}
}  // namespace

bool StartBoardThread(Mapping& mapping) {
    RetainMapping(mapping);  // the thread's reference
    try {
        // Detached: it may outlive every other thread of the process.
        std::thread(BoardThreadMain, std::ref(mapping)).detach();
    } catch (const std::system_error&) {
        ReleaseMapping(&mapping);
        return false;
    }
    // Polled: std::atomic::wait, emulated where the system has no futex
    // (Windows), was seen to miss this wake-up. A claim takes well under a
    // millisecond.
    while (mapping.slot.load(std::memory_order_acquire) == kSlotPending) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

bool OnBoardThread(const Mapping& mapping) {
    return mapping.board_thread_id.load(std::memory_order_acquire) == CurrentThreadId();
}

}  // namespace qmxsim
