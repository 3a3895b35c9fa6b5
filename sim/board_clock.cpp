/*
 * Derives board time in nanoseconds from one of two sources, chosen by a mode flag: the real
 * monotonic clock plus an offset, or a value stepped by hand. Flag, offset and stepped value sit
 * in the shared board, so the processes that map it agree on the time.
 */
#include "sim/board_clock.h"

#include <chrono>

namespace qmxsim {

uint64_t MonotonicNs() {
    // System-wide on every platform (CLOCK_MONOTONIC, the performance counter):
    // every process reads one board time.
    auto since_boot = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_boot).count());
}

uint64_t BoardNow(const Board& board) {
    if (board.clock.manual.load(std::memory_order_acquire) != 0) {
        return board.clock.manual_now_ns.load(std::memory_order_acquire);
    }
    return MonotonicNs() + static_cast<uint64_t>(board.clock.offset_ns.load(std::memory_order_acquire));
}

void SetManualClock(Board& board, bool manual) {
    bool is_manual = board.clock.manual.load(std::memory_order_relaxed) != 0;
    if (manual == is_manual) return;
    if (manual) {
        // Stored before the flag, so a reader that sees manual mode also finds a valid time,
        // continuing from the real one.
        board.clock.manual_now_ns.store(BoardNow(board), std::memory_order_release);
        board.clock.manual.store(1, std::memory_order_release);
        return;
    }
    // Leaving manual time: the real clock must not run behind what was stepped.
    uint64_t stepped = board.clock.manual_now_ns.load(std::memory_order_relaxed);
    int64_t offset = board.clock.offset_ns.load(std::memory_order_relaxed);
    uint64_t real = MonotonicNs() + static_cast<uint64_t>(offset);
    // With 500 stepped and 300 real, the offset grows by 200 and time goes on from 500.
    if (stepped > real) offset += static_cast<int64_t>(stepped - real);
    board.clock.offset_ns.store(offset, std::memory_order_release);
    board.clock.manual.store(0, std::memory_order_release);
}

void SetManualNow(Board& board, uint64_t now_ns) { board.clock.manual_now_ns.store(now_ns, std::memory_order_release); }

}  // namespace qmxsim
