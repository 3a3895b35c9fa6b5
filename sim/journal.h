// The journal of every driver request, a ring of the newest entries. Under the
// board lock.
#ifndef QMXSIM_JOURNAL_H
#define QMXSIM_JOURNAL_H

#include "sim/board_layout.h"

namespace qmxsim {

void JournalPowerOn(Journal& journal);
void JournalClear(Journal& journal);
// Stores the entry with the next sequence number.
void JournalAppend(Journal& journal, qmxsim_journal_entry entry);
int JournalRead(const Journal& journal, uint64_t after_seq, qmxsim_journal_entry* out, int max);
uint64_t JournalLastSeq(const Journal& journal);

}  // namespace qmxsim

#endif
