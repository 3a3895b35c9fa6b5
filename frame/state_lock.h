// The machine-wide state lock, which guards the shared block and the trace file.
// Re-entrant; always taken before the driver lock.
#ifndef VORN_FRAME_STATE_LOCK_H
#define VORN_FRAME_STATE_LOCK_H

namespace vorn::frame {

void AcquireStateLock();
bool TryAcquireStateLock();
void ReleaseStateLock();

// Work left for whoever holds the state lock next (driver events that arrived
// while it was taken). The outermost acquire runs `drain`, so a holder never
// sees the state without that work; the outermost release runs `drain` before
// letting the lock go, and afterwards, while `pending` says work is left and
// the lock can be had without waiting, takes it again to drain: nothing is
// stranded. `drain` must be cheap when there is nothing to do.
void SetStateLockDrain(void (*drain)(), bool (*pending)());

class StateLockGuard {
public:
    StateLockGuard() { AcquireStateLock(); }
    ~StateLockGuard() { ReleaseStateLock(); }
    StateLockGuard(const StateLockGuard&) = delete;
    StateLockGuard& operator=(const StateLockGuard&) = delete;
};

}  // namespace vorn::frame

#endif
