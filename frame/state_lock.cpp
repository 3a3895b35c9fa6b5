#include "frame/state_lock.h"

#include <atomic>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "platform/platform.h"

namespace vorn::frame {

namespace {

VORN_THREAD_LOCAL int holdDepth = 0;
std::atomic<void (*)()> drainWork{nullptr};
std::atomic<std::atomic<uint32_t>*> drainFlag{nullptr};  // stored after drainWork

platform::NamedLock& Lock() { return *internal::Machine().stateLock; }

void Drain() {
    std::atomic<uint32_t>* flag = drainFlag.load(std::memory_order_acquire);
    if (flag && flag->load(std::memory_order_acquire) != 0) drainWork.load(std::memory_order_relaxed)();
}

// Looked at after every outermost release, so it must not write: a
// read-modify-write of the shared flag there would make the lock holders of
// every process fight over its cache line. The load must not pass the
// release's store; where the release is a full barrier already (the platform
// says so), holding the compiler back is all that is left to do. Of the
// producer's look at the lock and this look at the flag, at least one then
// sees the other's write. ThreadSanitizer models neither fences nor the lock's
// barrier; there a read-modify-write on both sides gives the same order.
bool WorkFlaggedAfterRelease() {
    std::atomic<uint32_t>* flag = drainFlag.load(std::memory_order_acquire);
    if (!flag) return false;
#if defined(__SANITIZE_THREAD__)
    return flag->fetch_or(0, std::memory_order_seq_cst) != 0;
#else
    platform::FenceAfterRelease();
    return flag->load(std::memory_order_relaxed) != 0;
#endif
}

// A holder died with the lock: what it guarded may be half written. The repair
// is owed until a holder that may talk to the driver makes it.
bool Took(platform::Take take) {
    if (take == platform::Take::kTakenFromDead) State().stateRepairOwed.store(1, std::memory_order_relaxed);
    return platform::Got(take);
}

bool RepairOwed() { return State().stateRepairOwed.load(std::memory_order_relaxed) != 0; }

// One line per stalled holder from each waiting process, again only after a while.
constexpr uint32_t kRepeatStallReportMs = 10000;
std::atomic<uint32_t> reportedHolder{0};
std::atomic<uint32_t> reportedAtMs{0};

void ReportStalledHolder(uint32_t waitedMs) {
    uint32_t holder = State().stateLockHolderPid.load(std::memory_order_relaxed);
    uint32_t now = LeaseClockMs();
    if (reportedHolder.load(std::memory_order_relaxed) == holder &&
        now - reportedAtMs.load(std::memory_order_relaxed) < kRepeatStallReportMs) {
        return;
    }
    reportedHolder.store(holder, std::memory_order_relaxed);
    reportedAtMs.store(now, std::memory_order_relaxed);
    LogStderr("LibVorn: process %u has held the state lock for more than %u ms\n", holder, waitedMs);
    LogTraceWithoutLock("process %u has held the state lock for more than %u ms\r\n", holder, waitedMs);
}

// The holder that stops making progress is named while this thread waits on.
platform::Take WaitForLock() {
    platform::Take take = platform::TryAcquireLock(Lock());
    if (platform::Got(take)) return take;
    take = platform::AcquireLockWithin(Lock(), kStalledHolderMs);
    if (platform::Got(take)) return take;
    ReportStalledHolder(kStalledHolderMs);
    return platform::AcquireLock(Lock());
}

// Marks the hold: its process, and the count of holds, which only a holder
// writes.
void MarkHolder() {
    SharedIoState& state = State();
    state.stateLockHolderPid.store(internal::ThisProcessId(), std::memory_order_relaxed);
    state.stateLockHolds.store(state.stateLockHolds.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void EnterOutermostHold() {
    MarkHolder();
    // Work queued behind a holder that had already drained can still wait
    // when this thread got the lock before that holder looked again.
    Drain();
    if (RepairOwed()) RepairAfterTakeover();
}

}  // namespace

void AcquireStateLock() {
    if (holdDepth++ > 0) return;
    Took(WaitForLock());
    EnterOutermostHold();
}

bool AcquireStateLockUnlessStalled(uint32_t stallMs) {
    if (holdDepth > 0) {
        ++holdDepth;
        return true;
    }
    SharedIoState& state = State();
    uint32_t holds = state.stateLockHolds.load(std::memory_order_relaxed);
    uint32_t heldMs = 0;
    while (!Took(platform::AcquireLockWithin(Lock(), stallMs))) {
        uint32_t now = state.stateLockHolds.load(std::memory_order_relaxed);
        heldMs = now == holds ? heldMs + stallMs : 0;
        holds = now;
        if (heldMs > 0 && HolderFrozen(state.stateLockHolderPid.load(std::memory_order_relaxed), heldMs)) return false;
    }
    holdDepth = 1;
    EnterOutermostHold();
    return true;
}

void ReportStateLockWait(uint32_t waitedMs) {
    if (waitedMs >= kStalledHolderMs) ReportStalledHolder(waitedMs);
}

bool TryAcquireStateLock() {
    if (holdDepth > 0) {
        ++holdDepth;
        return true;
    }
    if (!Took(platform::TryAcquireLock(Lock()))) return false;
    holdDepth = 1;
    MarkHolder();
    Drain();
    return true;
}

void ReleaseStateLock() {
    if (holdDepth > 1) {
        --holdDepth;
        return;
    }
    Drain();
    holdDepth = 0;
    platform::ReleaseLock(Lock());
    // Work queued after the drain, by a thread that found the lock taken.
    while (WorkFlaggedAfterRelease() && Took(platform::TryAcquireLock(Lock()))) {
        holdDepth = 1;
        Drain();
        holdDepth = 0;
        platform::ReleaseLock(Lock());
    }
}

void SetStateLockDrain(void (*drain)(), std::atomic<uint32_t>* flag) {
    drainWork.store(drain, std::memory_order_relaxed);
    drainFlag.store(flag, std::memory_order_release);
}

}  // namespace vorn::frame
