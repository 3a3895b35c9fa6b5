// A ring of the newest entries of a history (journal, output changes, input
// changes), numbered 1, 2, 3 ... since power-on. A clear forgets the entries
// but never reuses a number. Lives in the board's shared memory; all under the
// board lock.
#ifndef QMXSIM_HISTORY_RING_H
#define QMXSIM_HISTORY_RING_H

#include <algorithm>
#include <cstdint>

namespace qmxsim {

template <typename Entry, uint64_t Capacity>
struct HistoryRing {
    uint64_t next_seq;   // seq of the next entry
    uint64_t first_seq;  // oldest seq still wanted (after a clear)
    Entry ring[Capacity];

    void PowerOn() { next_seq = first_seq = 1; }
    void Clear() { first_seq = next_seq; }

    // Stores the entry under the next sequence number (its seq field is set),
    // which it returns.
    uint64_t Append(Entry entry) {
        entry.seq = next_seq++;
        ring[entry.seq % Capacity] = entry;
        return entry.seq;
    }

    // Copies up to max entries with seq > after_seq, oldest first.
    int Read(uint64_t after_seq, Entry* out, int max) const {
        uint64_t oldest = std::max(first_seq, next_seq > Capacity ? next_seq - Capacity : 1);
        int copied = 0;
        for (uint64_t seq = std::max(after_seq + 1, oldest); seq < next_seq && copied < max; ++seq) {
            out[copied++] = ring[seq % Capacity];
        }
        return copied;
    }

    // Sequence number of the newest entry still wanted, 0 if none.
    uint64_t LastSeq() const { return next_seq > first_seq ? next_seq - 1 : 0; }
};

}  // namespace qmxsim

#endif
