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
    while (!run.compare_exchange_weak(seen, Extended(seen, level), std::memory_order_release,
                                      std::memory_order_relaxed)) {
    }
    // Read-modify-writes on both sides: if a releasing holder's check in
    // Pending() comes first, this one reads from it and so sees the lock free
    // at its next look; otherwise the check sees this flag.
    pending_.exchange(1, std::memory_order_acq_rel);
}

bool InputEventQueue::Pending() { return pending_.fetch_or(0, std::memory_order_acq_rel) != 0; }

void InputEventQueue::Drain(void (*apply)(unsigned bit, InputRun run)) {
    if (pending_.load(std::memory_order_acquire) == 0) return;
    // Cleared before the runs are taken: a run extended from now on sets it
    // again, and every run whose flag this takes is seen below.
    pending_.exchange(0, std::memory_order_acq_rel);
    for (unsigned bit = 0; bit < kInputCount; ++bit) {
        if (runs_[bit].load(std::memory_order_relaxed) == 0) continue;
        uint64_t run = runs_[bit].exchange(0, std::memory_order_acquire);
        if (run) apply(bit, {(run & kFirstLevel) ? 1u : 0u, run >> kChangesShift});
    }
}

}  // namespace vorn::inputs
