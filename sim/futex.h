// Waiting on a 32-bit word of the board's shared memory across processes.
#ifndef QMXSIM_FUTEX_H
#define QMXSIM_FUTEX_H

#include <atomic>
#include <cstdint>

namespace qmxsim {

struct Board;

// Sleeps while *word == expected, at most timeout_ns (spurious wake-ups
// allowed). `word` is a field of `board`.
void FutexWait(const Board& board, std::atomic<uint32_t>& word, uint32_t expected, uint64_t timeout_ns);
// Bumps *word and wakes every waiter of every process.
void FutexBumpAndWakeAll(const Board& board, std::atomic<uint32_t>& word);

}  // namespace qmxsim

#endif
