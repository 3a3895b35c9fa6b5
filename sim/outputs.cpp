/*
 * Applies port writes to the output word and passes real changes on to the history, the meters and
 * the hoppers, in that order.
 */
#include "sim/outputs.h"

#include "sim/hopper.h"
#include "sim/meters.h"

namespace qmxsim {

void OutputsReset(Board& board) {
    board.outputs.word = 0;
    board.outputs.history.PowerOn();
}

void WriteOutputPort(Board& board, int port, uint8_t data, uint64_t now) {
    uint32_t old_word = board.outputs.word;
    int shift = 8 * port;
    // Port 1 with data 0x5A turns 0x11223344 into 0x11225A44.
    uint32_t new_word = (old_word & ~(0xFFu << shift)) | (static_cast<uint32_t>(data) << shift);
    // Rewriting the same byte leaves no history entry.
    if (new_word == old_word) return;
    // Stored before the hopper call, which is handed no word of its own.
    board.outputs.word = new_word;
    board.outputs.history.Append(qmxsim_output_change{0, now, old_word, new_word});
    MetersOnOutputChange(board, old_word, new_word, now);
    HoppersOnOutputChange(board, now);
}

int ReadOutputHistory(const Board& board, uint64_t after_seq, qmxsim_output_change* out, int max) {
    return board.outputs.history.Read(after_seq, out, max);
}

void ClearOutputHistory(Board& board) { board.outputs.history.Clear(); }

}  // namespace qmxsim
