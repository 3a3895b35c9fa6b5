// Sleeping on a word of the shared block across processes: a futex on the
// word's sequence.
#include <ctime>

#include "os/posix/futex.h"
#include "platform/platform.h"

namespace vorn::platform {

namespace {

// A sleep never longer than this; a caller with a later deadline looks again.
constexpr uint64_t kLongestSleepNs = 3'600'000'000'000ull;

uint64_t TickClockNs() {
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

// From now until TickMs() reads `dueTick`: TickMs is this clock in whole ms.
// The futex's relative timeout runs on the monotonic clock, which never runs
// ahead of this one, so the sleep never ends before the tick.
bool TimeUntil(uint64_t dueTick, timespec& out) {
    uint64_t now = TickClockNs();
    uint64_t due = dueTick >= UINT64_MAX / 1'000'000u ? UINT64_MAX : dueTick * 1'000'000u;
    if (due <= now) return false;
    uint64_t left = due - now < kLongestSleepNs ? due - now : kLongestSleepNs;
    out.tv_sec = static_cast<time_t>(left / 1'000'000'000u);
    out.tv_nsec = static_cast<long>(left % 1'000'000'000u);
    return true;
}

}  // namespace

// The count of sleepers lets a waker skip the system call when nobody
// sleeps. Each side writes its own word, then reads the other's, both
// sequentially consistent: at least one of them sees the other, so either
// the sleeper sees the word moved on or the waker sees the sleeper. The
// futex itself compares the word again in the kernel.
void SleepWhileUnchanged(MachineObjects&, WakeWord& word, uint32_t seen, uint64_t dueTick) {
    timespec timeout{};
    if (!TimeUntil(dueTick, timeout)) return;
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (word.sequence.load(std::memory_order_seq_cst) == seen) {
        os::posix::FutexWait(word.sequence, seen, timeout);
    }
    word.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void AdvanceAndWake(MachineObjects&, WakeWord& word) {
    word.sequence.fetch_add(1, std::memory_order_seq_cst);
    if (word.sleepers.load(std::memory_order_seq_cst) != 0) {
        os::posix::FutexWakeAll(word.sequence);
    }
}

}  // namespace vorn::platform
