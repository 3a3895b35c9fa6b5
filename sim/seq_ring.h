// Rings of sequence-numbered entries (the output history, the journal): entry
// seq lives at seq % capacity, seqs count from 1, and a clear moves the oldest
// seq still wanted up to the next one.
#ifndef QMXSIM_SEQ_RING_H
#define QMXSIM_SEQ_RING_H

#include <algorithm>
#include <cstdint>

namespace qmxsim {

// Copies up to `max` entries with seq > after_seq, oldest first, from the
// entries the ring still holds; returns how many.
template <typename Entry, uint64_t Capacity>
int ReadSeqRing(const Entry (&ring)[Capacity], uint64_t first_seq, uint64_t next_seq, uint64_t after_seq,
                Entry* out, int max) {
    uint64_t oldest = std::max(first_seq, next_seq > Capacity ? next_seq - Capacity : 1);
    int copied = 0;
    for (uint64_t seq = std::max(after_seq + 1, oldest); seq < next_seq && copied < max; ++seq) {
        out[copied++] = ring[seq % Capacity];
    }
    return copied;
}

}  // namespace qmxsim

#endif
