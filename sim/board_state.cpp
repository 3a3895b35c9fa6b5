/*
 * Brings a board to its starting state. Power-on makes the locks and the parts that survive a
 * reset, then calls ResetWorld for the rest, so a new board and a reset one share the same world
 * defaults.
 */
#include "sim/board_state.h"

#include <cstring>
#include <random>

#include "sim/board_clock.h"
#include "sim/events.h"
#include "sim/faults.h"
#include "sim/hopper.h"
#include "sim/inputs.h"
#include "sim/meters.h"
#include "sim/outputs.h"
#include "sim/request_hold.h"
#include "sim/robust_mutex.h"
#include "sim/sram.h"

namespace qmxsim {

namespace {
// Unique among the boards of the machine, past and present, as far as chance goes.
uint64_t NewBoardInstance() {
    std::random_device entropy;
    // Two 32-bit draws fill 64 bits; mixing in the clock separates boards even if the device
    // repeats its sequence.
    uint64_t random = (uint64_t{entropy()} << 32) ^ entropy();
    return random ^ MonotonicNs();
}

void CopyText(char* target, size_t size, const std::string& text) {
    std::strncpy(target, text.c_str(), size - 1);
    // strncpy adds no terminator when the text fills the space: a 600-character SRAM path keeps
    // its first 511 characters.
    target[size - 1] = '\0';
}
}  // namespace

bool PowerOnBoard(Board& board, const std::string& name, const std::string& sram_path) {
    board.instance = NewBoardInstance();
    uint32_t index = 0;
    // The board lock takes index 0 and the slots 1 to 64, so no two locks share an instance and
    // index.
    if (!InitRobustMutex(board.lock, board.instance, index++)) return false;
    for (ProcessSlot& slot : board.slots) {
        if (!InitRobustMutex(slot.alive, board.instance, index++)) return false;
    }
    board.layout_version = kLayoutVersion;
    board.layout_size = sizeof(Board);
    CopyText(board.name, sizeof board.name, name);
    CopyText(board.sram_path, sizeof board.sram_path, sram_path);
    board.next_due_ns.store(kNever, std::memory_order_relaxed);
    uint64_t now = MonotonicNs();
    board.physics_ns = now;
    board.device.open = 0;
    board.device.receiver_slot = -1;
    InputsPowerOn(board, now);
    board.journal.PowerOn();
    board.input_history.PowerOn();
    ResetWorld(board, now);
    return true;
}

void ResetWorld(Board& board, uint64_t now) {
    // Keeps any stepped lead in the offset, so a reset does not turn board time back.
    SetManualClock(board, false);
    InputsResetWorld(board, now);
    EventsDiscardPending(board);
    OutputsReset(board);
    MetersReset(board);
    HoppersReset(board);
    SramConfigReset(board.sram);
    FaultsReset(board);
    board.journal.Clear();
    board.input_history.Clear();
    HoldReset(board);
    board.next_due_ns.store(kNever, std::memory_order_relaxed);
}

}  // namespace qmxsim
