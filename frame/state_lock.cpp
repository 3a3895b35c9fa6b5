#include "frame/state_lock.h"

#include <atomic>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "platform/platform.h"

namespace vorn::frame {

namespace {

VORN_THREAD_LOCAL int holdDepth = 0;
std::atomic<void (*)()> drainWork{nullptr};
std::atomic<bool (*)()> drainPending{nullptr};

platform::NamedLock& Lock() { return *internal::Machine().stateLock; }

void Drain() {
    if (auto drain = drainWork.load(std::memory_order_acquire)) drain();
}

bool WorkPending() {
    auto pending = drainPending.load(std::memory_order_acquire);
    return pending && pending();
}

}  // namespace

void AcquireStateLock() {
    if (holdDepth++ > 0) return;
    platform::AcquireLock(Lock());
    // Work queued behind a holder that had already drained can still wait
    // when this thread got the lock before that holder looked again.
    Drain();
}

bool TryAcquireStateLock() {
    if (holdDepth > 0) {
        ++holdDepth;
        return true;
    }
    if (!platform::TryAcquireLock(Lock())) return false;
    holdDepth = 1;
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
    while (WorkPending() && platform::TryAcquireLock(Lock())) {
        holdDepth = 1;
        Drain();
        holdDepth = 0;
        platform::ReleaseLock(Lock());
    }
}

void SetStateLockDrain(void (*drain)(), bool (*pending)()) {
    drainWork.store(drain, std::memory_order_release);
    drainPending.store(pending, std::memory_order_release);
}

}  // namespace vorn::frame
