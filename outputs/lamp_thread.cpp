#include "outputs/lamp_thread.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "outputs/blink_generators.h"
#include "outputs/flash_patterns.h"
#include "outputs/output_modes.h"
#include "outputs/output_owners.h"
#include "platform/platform.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kNoThreadId = 0;
constexpr uint32_t kNoThreadHandle = 0xFFFFFFFF;
constexpr uint64_t kTickNs = uint64_t{kLampTickMs} * 1000000u;
// How often a stand-by looks up from its wait: to see whether it must stop,
// and whether the lamp thread has stopped renewing its lease (frozen). The
// seat itself wakes it the moment its holder ends.
constexpr uint32_t kStandByPollMs = 10;
// A lamp thread renews its lease every tick; one that has missed this many
// milliseconds of ticks is taken over by a stand-by.
constexpr uint32_t kLampLeaseMs = 30;
// This process's own record lives while its lamp thread renews it, every
// tick or every look of a stand-by: the duties of a process that stopped
// (the driver's events) go to another.
constexpr uint32_t kProcessLeaseMs = 100;
// How long one hold of the state lock may keep a tick waiting before it
// watches the motors without the lock: a frozen holder must not keep a motor
// running.
constexpr uint32_t kWatchdogPatienceMs = 5;

using frame::OwnerClaim;
using platform::Take;

struct LampThread {
    std::jthread thread;
    frame::SharedClaim process;      // this process's owner seat
    frame::SharedClaim lamps;        // the lamp thread's record, while this thread runs the lamps
    uint32_t lockMissedSinceMs = 0;  // the thread's own: since when the state lock was out of reach
};

// The state lock out of reach: the motors are watched without it, and a holder
// that keeps it is named.
void WatchWithoutLock(LampThread& self) {
    FenceLapsedOutputsWithoutLock();
    uint32_t now = frame::LeaseClockMs();
    if (self.lockMissedSinceMs == 0) self.lockMissedSinceMs = now == 0 ? 1 : now;
    frame::ReportStateLockWait(now - self.lockMissedSinceMs);
}

// This process's lamp thread, running the lamps or standing by; changed under
// the state lock. Never destroyed by static destruction: it is joined at
// detach, which runs at process exit.
LampThread* lampThread = nullptr;

struct StartReport {
    uint32_t threadId;
    uint16_t door;  // the lamp seat the thread tried
    Take doorTake;
};

void StoreThreadIdentity(uint32_t id, uint32_t handle) {
    SharedIoState& state = frame::State();
    state.lampThreadId.store(id, kRelaxed);
    state.lampThreadHandle.store(handle, kRelaxed);
}

// Under the state lock, for the thread that now runs the lamps from `seat`.
void PutOnRecord(LampThread& self, uint16_t seat, uint32_t threadId) {
    self.lamps.Store(frame::RecordOwner(seat, frame::OwnerKind::kLampThread, self.process.Load().seat, kLampLeaseMs));
    SharedIoState& state = frame::State();
    state.lampSeat.store(seat, kRelaxed);
    state.lampThreadRunning.store(1, kRelaxed);
    StoreThreadIdentity(threadId, threadId);
}

void TakeOffRecord() {
    frame::State().lampThreadRunning.store(0, kRelaxed);
    StoreThreadIdentity(kNoThreadId, kNoThreadHandle);
}

// Under the state lock: the process had stopped and its record was taken, so
// it joins the machine again from a fresh seat (its old duties are another's).
void RejoinFromFreshSeat(LampThread& self) {
    OwnerClaim stale = self.process.Load();
    OwnerClaim fresh = frame::ClaimOwnerSeat(frame::OwnerKind::kProcess, 0, kProcessLeaseMs);
    if (!fresh.Held()) return;  // tried again at the next look
    self.process.Store(fresh);
    frame::LeaveSeat(stale.seat);
    OwnerClaim lamps = self.lamps.Load();
    if (frame::StillOwns(lamps)) {
        self.lamps.Store(frame::RecordOwner(lamps.seat, frame::OwnerKind::kLampThread, fresh.seat, kLampLeaseMs));
    }
}

// Renews this process's record; one that was taken is replaced once the
// state lock can be had.
void KeepProcessSeat(LampThread& self) {
    if (frame::RenewLease(self.process.Load(), kProcessLeaseMs)) return;
    if (!frame::AcquireStateLockUnlessStalled(kWatchdogPatienceMs)) return;
    if (!frame::StillOwns(self.process.Load())) RejoinFromFreshSeat(self);
    frame::ReleaseStateLock();
}

// Nobody runs the lamps, or their thread has stopped renewing its lease.
// Without the lock: a hint, looked at again under it.
bool LampsUnattended() {
    SharedIoState& state = frame::State();
    return state.lampThreadRunning.load(kRelaxed) == 0 || frame::OwnerFrozen(state.lampSeat.load(kRelaxed));
}

// Under the state lock. With the door (the lamp seat, fallen free) the lamps
// are carried on from it; without, from a seat of the stand-by's own, and a
// frozen lamp thread's record is taken from it (its seat stays with it).
bool TakeOverUnderLock(LampThread& self, uint32_t threadId, uint16_t door, bool holdsDoor) {
    SharedIoState& state = frame::State();
    uint16_t current = state.lampSeat.load(kRelaxed);
    if (holdsDoor) {
        if (current != door) return false;
        PutOnRecord(self, door, threadId);
        return true;
    }
    bool running = state.lampThreadRunning.load(kRelaxed) != 0;
    if (running && !frame::OwnerFrozen(current)) return false;
    OwnerClaim fresh = frame::ClaimOwnerSeat(frame::OwnerKind::kLampThread, self.process.Load().seat);
    if (!fresh.Held()) return false;
    if (running) frame::DropRecord(current);
    PutOnRecord(self, fresh.seat, threadId);
    return true;
}

bool TakeOverIfDue(LampThread& self, uint32_t threadId, uint16_t door, bool holdsDoor) {
    if (!holdsDoor && !LampsUnattended()) return false;
    bool took = false;
    if (frame::AcquireStateLockUnlessStalled(kWatchdogPatienceMs)) {
        self.lockMissedSinceMs = 0;
        took = TakeOverUnderLock(self, threadId, door, holdsDoor);
        frame::ReleaseStateLock();
    } else {
        // The lamps wait for the lock; the motors do not.
        WatchWithoutLock(self);
    }
    if (!took && holdsDoor) frame::LeaveSeat(door);
    return took;
}

// True once this thread runs the lamps; false when it must stop.
bool StandBy(std::stop_token& stop, LampThread& self, uint32_t threadId) {
    while (!stop.stop_requested()) {
        KeepProcessSeat(self);
        uint16_t door = frame::State().lampSeat.load(kRelaxed);
        Take take = frame::TakeSeat(door, kStandByPollMs);
        if (TakeOverIfDue(self, threadId, door, platform::Got(take))) return true;
    }
    return false;
}

// One tick, with the machine's owners watched first. The lease is renewed
// before the lock is tried: a thread that waits for a busy lock is making
// progress; one whose process stopped renews nothing. False when the lamps
// were taken from this thread (it had stalled): it writes nothing more.
bool LampTick(LampThread& self, LampTicker& ticker) {
    KeepProcessSeat(self);
    OwnerClaim lamps = self.lamps.Load();
    if (!frame::RenewLease(lamps, kLampLeaseMs)) return false;
    if (!frame::AcquireStateLockUnlessStalled(kWatchdogPatienceMs)) {
        WatchWithoutLock(self);
        return true;
    }
    self.lockMissedSinceMs = 0;
    bool mine = frame::StillOwns(lamps);
    if (mine) {
        frame::CheckOwners();
        ticker.Tick();
    }
    frame::ReleaseStateLock();
    return mine;
}

// Back to standing by; the seat it ran from, if it holds it, is let go, so the
// stand-bys that wait on it look again.
void StepDown(LampThread& self) {
    OwnerClaim lamps = self.lamps.Exchange({});
    frame::LeaveSeat(lamps.seat);
}

// The lamps, ticking on deadlines, until a stop or until they are taken.
void RunLamps(std::stop_token& stop, LampThread& self) {
    LampTicker ticker;
    uint64_t deadline = platform::MonotonicNs();
    while (!stop.stop_requested()) {
        if (!LampTick(self, ticker)) {
            StepDown(self);
            return;
        }
        deadline = NextLampDeadline(deadline, platform::MonotonicNs());
        platform::SleepUntilNs(deadline);
    }
}

// What a leaving lamp thread gives up: the lamps, if they are still its own,
// and its process's seat, whose duties (the driver's events, say) go to
// another process. Under the state lock.
void GiveUp(LampThread& self) {
    OwnerClaim lamps = self.lamps.Exchange({});
    OwnerClaim process = self.process.Exchange({});
    if (frame::StillOwns(lamps)) TakeOffRecord();
    frame::ReleaseOwnerSeat(lamps);
    frame::ReleaseOwnerSeat(process, true);
}

void RunLampThread(std::stop_token stop, LampThread& self, std::promise<StartReport> started) {
    platform::TightenCurrentThreadTimers();
    // Refused without the right to raise it: then the thread runs at normal priority.
    platform::RaiseCurrentThreadPriority();
    const OwnerClaim process = self.process.Load();
    if (process.Held()) frame::TakeReservedSeat(process.seat);
    const uint32_t id = platform::CurrentThreadId();
    // The starter holds the state lock, so the lamp seat stays where it is.
    const uint16_t door = frame::State().lampSeat.load(kRelaxed);
    Take doorTake = frame::TryTakeSeat(door);
    // Reported before the thread takes any lock: the starter holds the state lock
    // until it has put this thread on record.
    started.set_value({id, door, doorTake});
    { frame::StateLockGuard startDone; }
    while (!stop.stop_requested()) {
        if (!self.lamps.Load().Held() && !StandBy(stop, self, id)) break;
        RunLamps(stop, self);
    }
    frame::StateLockGuard hold;
    GiveUp(self);
}

}  // namespace

void LampTicker::Tick() {
    ++tick_;
    if (tick_ % 2 == 1) {
        StepGenerators();
        RefreshOutputs();
    }
    if (tick_ == kLampTicksPerCycle) {
        StepFlashPatterns();
        tick_ = 0;
    }
}

uint64_t NextLampDeadline(uint64_t previous, uint64_t now) {
    uint64_t next = previous + kTickNs;
    if (now > next + uint64_t{kLampTicksLateBeforeRestart} * kTickNs) return now + kTickNs;
    return next;
}

bool StartLampThread() {
    if (lampThread) return true;
    OwnerClaim process = frame::ReserveOwnerSeat(frame::OwnerKind::kProcess, 0, kProcessLeaseMs);
    if (!process.Held()) return false;
    auto* self = new LampThread;
    self->process.Store(process);
    std::promise<StartReport> started;
    std::future<StartReport> report = started.get_future();
    try {
        self->thread = std::jthread(RunLampThread, std::ref(*self), std::move(started));
    } catch (const std::system_error&) {
        frame::ReleaseOwnerSeat(process);
        delete self;
        return false;
    }
    lampThread = self;
    StartReport first = report.get();
    if (platform::Got(first.doorTake)) PutOnRecord(*self, first.door, first.threadId);
    return true;
}

uint16_t LampThreadSeat() {
    frame::StateLockGuard hold;
    return lampThread ? lampThread->process.Load().seat : frame::kNoSeat;
}

void StopLampThread() {
    LampThread* self;
    {
        frame::StateLockGuard hold;
        self = std::exchange(lampThread, nullptr);
    }
    if (!self) return;
    self->thread.request_stop();
    self->thread.join();
    delete self;
}

// Unless a stand-by has taken the lamps over already: then they are not this
// process's to give up.
void ForgetEndedLampThread() {
    frame::StateLockGuard hold;
    // Its std::jthread is left as it is: destroying it would join.
    LampThread* self = std::exchange(lampThread, nullptr);
    if (self) GiveUp(*self);
}

void OnLampThreadLost(uint32_t, uint16_t) {
    TakeOffRecord();
    if (!lampThread) StartLampThread();
}

}  // namespace vorn::outputs
