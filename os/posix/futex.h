// Sleeping on a 32-bit word of memory shared between processes: a futex on the
// word's address. Not FUTEX_PRIVATE: the sleepers are in other processes too.
#ifndef VORN_OS_POSIX_FUTEX_H
#define VORN_OS_POSIX_FUTEX_H

#include <atomic>
#include <cstdint>
#include <ctime>

namespace vorn::os::posix {

// Sleeps while `word` holds `expected` (the kernel compares), at most
// `timeout` on the monotonic clock. May return early; the caller looks again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec& timeout);
// Wakes every thread of every process sleeping on `word`.
void FutexWakeAll(std::atomic<uint32_t>& word);

}  // namespace vorn::os::posix

#endif
