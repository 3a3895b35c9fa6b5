#include "os/posix/futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace vorn::os::posix {

namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
static_assert(std::atomic<uint32_t>::is_always_lock_free, "a shared futex word must be address-free");

uint32_t* WordAddress(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

}  // namespace

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, const timespec& timeout) {
    syscall(SYS_futex, WordAddress(word), FUTEX_WAIT, expected, &timeout, nullptr, 0);
}

void FutexWakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, WordAddress(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace vorn::os::posix
