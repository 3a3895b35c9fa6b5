/*
 * Numbers requests and keeps them in a ring, where the sequence number picks the slot and a lower
 * bound marks what can still be read.
 */
#include "sim/journal.h"

#include "sim/seq_ring.h"

namespace qmxsim {

namespace {
constexpr uint64_t kCapacity = QMXSIM_JOURNAL_CAPACITY;
}

void JournalPowerOn(Journal& journal) {
    journal.next_seq = 1;
    journal.first_seq = 1;
}

// Moves only the lower bound: old entries stay in the ring but out of reach, and numbering goes
// on.
void JournalClear(Journal& journal) { journal.first_seq = journal.next_seq; }

void JournalAppend(Journal& journal, qmxsim_journal_entry entry) {
    entry.seq = journal.next_seq++;
    journal.ring[entry.seq % kCapacity] = entry;
}

int JournalRead(const Journal& journal, uint64_t after_seq, qmxsim_journal_entry* out, int max) {
    return ReadSeqRing(journal.ring, journal.first_seq, journal.next_seq, after_seq, out, max);
}

uint64_t JournalLastSeq(const Journal& journal) {
    // Equal bounds mean empty, also just after a clear.
    return journal.next_seq > journal.first_seq ? journal.next_seq - 1 : 0;
}

}  // namespace qmxsim
