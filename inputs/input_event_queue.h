// Driver input events on their way to the input image, kept in the shared block
// so that whichever process holds the state lock next can apply them.
//
// Each input has one word that folds the events not yet applied into a run: the
// first new level and the number of changes after it. That is everything the
// input image needs (levels, counters, latch), so no event is ever lost and the
// memory is fixed, however many events come while the lock is held. Adding an
// event is one compare-and-swap: any number of producers, in any process, never
// wait, and one that dies leaves nothing half written.
//
// Order: each input's events are applied in the order they came. The runs of
// different inputs are applied within one hold of the state lock, so no query
// under the lock can tell in which order they were applied.
#ifndef VORN_INPUTS_INPUT_EVENT_QUEUE_H
#define VORN_INPUTS_INPUT_EVENT_QUEUE_H

#include <atomic>
#include <cstdint>

namespace vorn::inputs {

constexpr unsigned kInputCount = 32;

// The unapplied events of one input: the level of the first, then `changes`
// alternations (so the last level is `first` when `changes` is even).
struct InputRun {
    unsigned first;
    uint64_t changes;
};

class InputEventQueue {
public:
    // Adds the event "input `bit` is now at `level`" (0 or 1). Never waits.
    void Push(unsigned bit, unsigned level);

    // Set while events may wait: the state lock's drain flag (see
    // frame::SetStateLockDrain), which Push sets and Drain clears.
    std::atomic<uint32_t>& PendingFlag() { return pending_; }

    // Hands every waiting run to `apply`, in input order; true if there was
    // any. Only the holder of the state lock drains.
    bool Drain(void (*apply)(unsigned bit, InputRun run));

private:
    // Run word: bit 0 set when the run holds an event, bit 1 the first level,
    // bits 2..63 the count of changes.
    std::atomic<uint64_t> runs_[kInputCount];
    std::atomic<uint32_t> pending_;  // set after a run is extended
};

static_assert(std::atomic<uint64_t>::is_always_lock_free, "the shared runs must be address-free");

}  // namespace vorn::inputs

#endif
