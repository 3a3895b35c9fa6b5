/*
 * Passes the board's waits and wakes to the POSIX futex helpers.
 */
#include "sim/futex.h"

#include "os/posix/futex.h"

namespace qmxsim {

void FutexWait(const Board&, std::atomic<uint32_t>& word, uint32_t expected, uint64_t timeout_ns) {
    // 2500000000 ns becomes 2 s and 500000000 ns.
    timespec timeout{static_cast<time_t>(timeout_ns / 1000000000u), static_cast<long>(timeout_ns % 1000000000u)};
    vorn::os::posix::FutexWait(word, expected, timeout);
}

void FutexBumpAndWakeAll(const Board&, std::atomic<uint32_t>& word) {
    // Changed before the wake, so a waiter about to sleep on the old value does not.
    word.fetch_add(1, std::memory_order_acq_rel);
    vorn::os::posix::FutexWakeAll(word);
}

}  // namespace qmxsim
