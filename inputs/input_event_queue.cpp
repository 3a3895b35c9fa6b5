#include "inputs/input_event_queue.h"

namespace vorn::inputs {

namespace {

constexpr uint64_t kRunHeld = 1;
constexpr uint64_t kFirstLevel = 2;
constexpr unsigned kChangesShift = 2;

unsigned LastLevel(uint64_t run) {
    unsigned first = (run & kFirstLevel) ? 1 : 0;
    return first ^ static_cast<unsigned>((run >> kChangesShift) & 1);
}

uint64_t Extended(uint64_t run, unsigned level) {
    if (!(run & kRunHeld)) return kRunHeld | (level ? kFirstLevel : 0);
    return level == LastLevel(run) ? run : run + (uint64_t{1} << kChangesShift);
}

}  // namespace

void InputEventQueue::Push(unsigned bit, unsigned level) {
    auto& run = runs_[bit % kInputCount];
    uint64_t seen = run.load(std::memory_order_relaxed);
    while (!run.compare_exchange_weak(seen, Extended(seen, level), std::memory_order_release, std::memory_order_relaxed)) {
    }
    // The flag, then (in the caller) a look at the lock; a releasing holder
    // lets the lock go, then looks at the flag (frame/state_lock.cpp). Ordered
    // on both sides, at least one of the two looks sees the other's write:
    // nothing is stranded.
    pending_.exchange(1, std::memory_order_seq_cst);
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_seq_cst);
#endif
}

bool InputEventQueue::Drain(void (*apply)(unsigned bit, InputRun run)) {
    if (pending_.load(std::memory_order_acquire) == 0) return false;
    // Cleared before the runs are taken: a run extended from now on sets it
    // again, and every run whose flag this takes is seen below.
    pending_.exchange(0, std::memory_order_acq_rel);
    bool applied = false;
    for (unsigned bit = 0; bit < kInputCount; ++bit) {
        if (runs_[bit].load(std::memory_order_relaxed) == 0) continue;
        uint64_t run = runs_[bit].exchange(0, std::memory_order_acquire);
        if (!run) continue;
        apply(bit, {(run & kFirstLevel) ? 1u : 0u, run >> kChangesShift});
        applied = true;
    }
    return applied;
}

}  // namespace vorn::inputs
