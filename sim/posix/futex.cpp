/*
 * Lets threads of different processes sleep on a shared 32-bit word until it is bumped or a
 * timeout runs out.
 */
#include "sim/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <climits>

namespace qmxsim {

namespace {
uint32_t* WordAddress(std::atomic<uint32_t>& word) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<uint32_t*>(&word);
}
}  // namespace

void FutexWait(const Board&, std::atomic<uint32_t>& word, uint32_t expected, uint64_t timeout_ns) {
    // tv_nsec must stay below one second: 2500000000 ns becomes 2 s and 500000000 ns.
    timespec timeout{static_cast<time_t>(timeout_ns / 1000000000u), static_cast<long>(timeout_ns % 1000000000u)};
    // Not FUTEX_PRIVATE: the word is in memory shared with other processes.
    syscall(SYS_futex, WordAddress(word), FUTEX_WAIT, expected, &timeout, nullptr, 0);
}

void FutexBumpAndWakeAll(const Board&, std::atomic<uint32_t>& word) {
    // Bumped before the wake, so a waiter arriving late with the old value returns at once instead
    // of sleeping.
    word.fetch_add(1, std::memory_order_acq_rel);
    syscall(SYS_futex, WordAddress(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace qmxsim
