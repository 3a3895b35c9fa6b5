#include "sim/outputs.h"

#include "sim/hopper.h"
#include "sim/meters.h"
#include "sim/seq_ring.h"

namespace qmxsim {

namespace {
constexpr uint64_t kCapacity = QMXSIM_OUTPUT_HISTORY_CAPACITY;

void Record(OutputState& outputs, uint32_t old_word, uint32_t new_word, uint64_t now) {
    uint64_t seq = outputs.next_seq++;
    outputs.ring[seq % kCapacity] = qmxsim_output_change{seq, now, old_word, new_word};
}
}  // namespace

void OutputsReset(Board& board) {
    board.outputs.word = 0;
    board.outputs.next_seq = 1;
    board.outputs.first_seq = 1;
}

void WriteOutputPort(Board& board, int port, uint8_t data, uint64_t now) {
    uint32_t old_word = board.outputs.word;
    int shift = 8 * port;
    uint32_t new_word = (old_word & ~(0xFFu << shift)) | (static_cast<uint32_t>(data) << shift);
    if (new_word == old_word) return;
    board.outputs.word = new_word;
    Record(board.outputs, old_word, new_word, now);
    MetersOnOutputChange(board, old_word, new_word, now);
    HoppersOnOutputChange(board, now);
}

int ReadOutputHistory(const Board& board, uint64_t after_seq, qmxsim_output_change* out, int max) {
    const OutputState& outputs = board.outputs;
    return ReadSeqRing(outputs.ring, outputs.first_seq, outputs.next_seq, after_seq, out, max);
}

void ClearOutputHistory(Board& board) { board.outputs.first_seq = board.outputs.next_seq; }

}  // namespace qmxsim
