// The machine-wide state lock, which guards the shared block and the trace file.
// Re-entrant; always taken before the driver lock.
#ifndef VORN_FRAME_STATE_LOCK_H
#define VORN_FRAME_STATE_LOCK_H

#include <atomic>
#include <cstdint>

namespace vorn::frame {

// The outermost acquire that finds the lock left by a dead holder, or a repair
// still owed from such a find, repairs at once (frame/owners.h). A try never
// repairs: it is how the driver's event thread takes the lock, and that thread
// must not call the driver; the next acquire or the lamp thread's next tick
// makes the repair.
//
// A waiter that has waited kStalledHolderMs names the holder's process on
// standard error and in the trace file (once per holder and process, again
// after 10 s), and waits on: a holder that has stopped (a debugger, a stopped
// process) holds up every call of every process until it runs again.
constexpr uint32_t kStalledHolderMs = 1000;
void AcquireStateLock();
// Gives up when one hold has kept the lock for `stallMs` while this thread
// waited and its holder is frozen (frame/owners.h: its process stopped, or
// the hold has lasted kLapsedWhateverMs): false, the lock not taken. Holds
// that follow one another (a busy lock) and a holder waiting for a processor
// keep it waiting. For threads that must act without the lock when a stopped
// process holds it (a motor's watchdog).
bool AcquireStateLockUnlessStalled(uint32_t stallMs);
// For a thread that keeps giving up on the lock (a watchdog): it has not had
// the lock for `waitedMs`, and from kStalledHolderMs on the holder is named
// as above.
void ReportStateLockWait(uint32_t waitedMs);
bool TryAcquireStateLock();
void ReleaseStateLock();

// Work left for whoever holds the state lock next (driver events that arrived
// while it was taken), flagged in a word of the shared block: its producer
// sets `flag` with a sequentially consistent write, then looks at the lock;
// `drain` clears it before it takes the work. While the flag is set, the
// outermost acquire runs `drain`, so a holder never sees the state without
// that work, and so does the outermost release before it lets the lock go;
// afterwards, while the flag is set and the lock can be had without waiting,
// the releasing thread takes it again to drain: nothing is stranded. With the
// flag clear a hold costs two loads of it and one after the release.
void SetStateLockDrain(void (*drain)(), std::atomic<uint32_t>* flag);

class StateLockGuard {
public:
    StateLockGuard() { AcquireStateLock(); }
    ~StateLockGuard() { ReleaseStateLock(); }
    StateLockGuard(const StateLockGuard&) = delete;
    StateLockGuard& operator=(const StateLockGuard&) = delete;
};

}  // namespace vorn::frame

#endif
