// Attaching a process to the board: finding the board's name and files from the
// environment, creating or opening its shared memory without races, keeping the
// mapping alive while anyone in the process uses it, and powering it off.
#ifndef QMXSIM_BOARD_ATTACH_H
#define QMXSIM_BOARD_ATTACH_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "sim/board_layout.h"

namespace qmxsim {

constexpr int kSlotPending = -2;  // the board thread has not claimed a slot yet
constexpr int kNoSlot = -1;

// This process's view of one board. Freed (and unmapped) when the last
// reference goes: the process's current-board pointer, the board thread and
// every call in flight each hold one.
struct Mapping {
    Board* board = nullptr;
    std::atomic<int> refs{0};
    std::atomic<bool> stop{false};
    std::atomic<DriverEventCallback> callback{nullptr};
    std::atomic<int> slot{kSlotPending};
    std::atomic<uint32_t> slot_generation{0};
    std::atomic<uint64_t> board_thread_id{0};
    std::mutex sram_mutex;
    std::atomic<uint8_t*> sram_cells{nullptr};
};

void RetainMapping(Mapping& mapping);
void ReleaseMapping(Mapping* mapping);

enum class AttachFor { kDriver, kControl };

// A counted reference to the process's current board, or a failure status.
class BoardRef {
public:
    explicit BoardRef(AttachFor purpose);
    ~BoardRef();
    BoardRef(const BoardRef&) = delete;
    BoardRef& operator=(const BoardRef&) = delete;
    int status() const { return status_; }
    Mapping& mapping() const { return *mapping_; }
    Board& board() const { return *mapping_->board; }

private:
    Mapping* mapping_ = nullptr;
    int status_ = QMXSIM_OK;
};

// Drops the process's board if it is `mapping` (its board was powered off).
void ForgetMapping(Mapping* mapping);
int PowerOffBoard();

}  // namespace qmxsim

#endif
