#include "meters/meter_thread.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "meters/meter_pulsing.h"
#include "meters/meter_seams.h"
#include "platform/platform.h"

namespace vorn::meters {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// One meter thread of this process and the claim it pulses under. A thread
// whose claim was taken (it froze, and the watchdog carried its work on)
// steps down at its next pass and then ends.
struct MeterWorker {
    std::thread thread;
    frame::OwnerClaim claim;
    // Set as the thread's last act, past every lock: its join returns at once.
    std::atomic<bool> finished{false};
};

// This process's side of the meter thread. Never destroyed: a joinable
// std::thread destroyed at exit would end the process.
struct ThreadControl {
    // Guards workers, starting, startsBlocked and seatTaken; taken after the state lock.
    std::mutex mutex;
    // Every thread started and not yet joined, the newest last. They are joined
    // where no lock is held, never under the state lock: an earlier thread may
    // be stepping down, and it takes the state lock to do so.
    std::vector<std::unique_ptr<MeterWorker>> workers;
    MeterWorker* starting = nullptr;  // the thread being started, for it to find itself
    bool startsBlocked = false;       // while this process detaches
    std::atomic<bool> stopRequested{false};
    // The newest thread's claim, for an exit that ended the thread to finish its cycle.
    frame::SharedClaim newest;
    std::promise<void> seatTaken;
};

ThreadControl& Control() {
    static ThreadControl& control = *new ThreadControl;
    return control;
}

frame::OwnerClaim NewestClaim(ThreadControl& control) { return control.newest.Load(); }

// Called by the thread first, while its starter holds the state lock and waits.
MeterWorker& TakeSeat(ThreadControl& control) {
    MeterWorker& self = *control.starting;
    frame::TakeReservedSeat(self.claim.seat);
    control.seatTaken.set_value();
    return self;
}

// Under the state lock. The claim is the thread's still: its lease is renewed
// for the sleep that follows and a margin. False when it was taken: then the
// thread switches, counts and clears nothing more (it is all the taker's).
bool StillOwnsFor(frame::OwnerClaim claim, uint32_t sleepMs) {
    if (!frame::StillOwns(claim)) return false;
    frame::RenewLease(claim, sleepMs + kLeaseMarginMs);
    return true;
}

// Under the state lock, in the hold that finds nothing more to do. Only the
// owner of the record is the machine's meter thread and clears the flag; a
// claim that was taken leaves it to its taker.
void LetRecordGo(frame::OwnerClaim claim) {
    if (frame::StillOwns(claim)) frame::State().meterThreadRunning.store(0, kRelaxed);
    frame::ReleaseOwnerSeat(claim);
}

uint32_t Rest(uint32_t ms, uint32_t done) { return done < ms ? ms - done : 0; }

void SleepIfAny(uint32_t ms) {
    if (ms > 0) SleepInCycle(ms);
}

// The pulses that a lost thread left on get the rest of their on time, and
// the meters their off time after them, before any new pulse. False when the
// claim was taken meanwhile.
bool FinishPulsesInFlight(frame::OwnerClaim claim) {
    uint32_t onRest = 0;
    {
        frame::StateLockGuard hold;
        if (AnyMeterPulseOn()) onRest = Rest(kPulseOnMs, MsSinceNewestPulseOn());
        if (!StillOwnsFor(claim, onRest)) return false;
    }
    SleepIfAny(onRest);
    uint32_t offRest = 0;
    {
        frame::StateLockGuard hold;
        if (!frame::StillOwns(claim)) return false;
        PulseMetersOff();
        offRest = Rest(kPulseOffMs, MsSinceLastPulseOff());
        StillOwnsFor(claim, offRest);
    }
    SleepIfAny(offRest);
    return true;
}

// The cycles, each pass in one hold of the state lock with the look at the claim.
void RunCycles(frame::OwnerClaim claim) {
    for (;;) {
        {
            frame::StateLockGuard hold;
            if (!frame::StillOwns(claim)) break;
            // An addition made after this hold finds the flag clear and starts
            // a new thread, so no due meter is left without one. A stop comes
            // only between whole pulses: its units stay pending.
            if (StopRequested() || !PulseMetersOn()) break;
            StillOwnsFor(claim, kPulseOnMs);
        }
        SleepInCycle(kPulseOnMs);
        {
            frame::StateLockGuard hold;
            if (!StillOwnsFor(claim, kPulseOffMs)) break;
            PulseMetersOff();
        }
        // The off time also before a stop, so the next thread's first pulse
        // is a pulse the meter can count.
        SleepInCycle(kPulseOffMs);
    }
    frame::StateLockGuard hold;
    LetRecordGo(claim);
}

void Finish(MeterWorker& self) { self.finished.store(true); }

void MeterThreadAfterLoss(void*) {
    platform::TightenCurrentThreadTimers();
    MeterWorker& self = TakeSeat(Control());
    if (FinishPulsesInFlight(self.claim)) {
        RunCycles(self.claim);
    } else {
        frame::ReleaseOwnerSeat(self.claim);
    }
    Finish(self);
}

std::vector<std::unique_ptr<MeterWorker>> TakeWorkers(ThreadControl& control, bool finishedOnly) {
    std::lock_guard lock(control.mutex);
    auto keep = std::stable_partition(control.workers.begin(), control.workers.end(), [&](const auto& worker) {
        return finishedOnly && !worker->finished.load();
    });
    std::vector<std::unique_ptr<MeterWorker>> taken(std::make_move_iterator(keep),
                                                    std::make_move_iterator(control.workers.end()));
    control.workers.erase(keep, control.workers.end());
    return taken;
}

void JoinAll(std::vector<std::unique_ptr<MeterWorker>>& workers) {
    for (auto& worker : workers) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

}  // namespace

bool StartMeterThread(void (*body)(void*)) {
    ThreadControl& control = Control();
    std::lock_guard lock(control.mutex);
    if (control.startsBlocked) return false;
    auto worker = std::make_unique<MeterWorker>();
    // Leased from here: the new thread renews it in its first hold of the state lock.
    worker->claim = frame::ReserveOwnerSeat(frame::OwnerKind::kMeterThread, 0, kPulseOnMs + kLeaseMarginMs);
    // Unguarded, a thread could never tell whether it still owns: none is started.
    if (!worker->claim.Held()) return false;
    control.starting = worker.get();
    control.seatTaken = std::promise<void>();
    std::future<void> seatTaken = control.seatTaken.get_future();
    try {
        worker->thread = StartThreadOf(body);
        if (worker->thread.joinable()) platform::NameThread(worker->thread.native_handle(), VORN_METER_THREAD_NAME);
    } catch (const std::system_error&) {
        frame::ReleaseOwnerSeat(worker->claim);
        return false;
    }
    // Until the thread holds its seat, a check would take it for lost; our
    // caller's hold of the state lock keeps every check out meanwhile.
    seatTaken.wait();
    control.newest.Store(worker->claim);
    control.workers.push_back(std::move(worker));
    return true;
}

void JoinEndedMeterThreads() {
    auto ended = TakeWorkers(Control(), true);
    JoinAll(ended);
}

void MeterThread(void*) {
    platform::TightenCurrentThreadTimers();
    MeterWorker& self = TakeSeat(Control());
    RunCycles(self.claim);
    Finish(self);
}

void OnMeterThreadLost(uint32_t, uint16_t) {
    SharedIoState& state = frame::State();
    SettleCutPulsePass();
    // This process carries the lost thread's work on: its pulses in flight
    // first, then whatever is pending.
    state.meterThreadRunning.store(1, kRelaxed);
    if (StartMeterThread(MeterThreadAfterLoss)) return;
    state.meterThreadRunning.store(0, kRelaxed);
    // No thread to finish them: the coils go off now, and the pulses count as given.
    PulseMetersOff();
}

bool StopRequested() { return Control().stopRequested.load(); }

// Finishes the pulse in flight (its output switched off) and lets the thread
// clear meterThreadRunning, so the next addition of any process starts a
// thread that pulses the units still pending. Threads stepping down end at
// their next pass.
void StopThreadForDetach() {
    ThreadControl& control = Control();
    {
        std::lock_guard lock(control.mutex);
        control.startsBlocked = true;
    }
    control.stopRequested.store(true);
    auto ending = TakeWorkers(control, false);
    JoinAll(ending);
    control.newest.Store({});
    control.stopRequested.store(false);
    std::lock_guard lock(control.mutex);
    control.startsBlocked = false;
}

// The system has ended this process's meter threads somewhere in their cycle:
// the pulse in flight gets its full length, so the meter counts it once, and
// the off time follows, as the thread itself would have done at a stop. Not
// when another process has taken the meter thread over (it found the thread
// lost, or frozen before): then the pulses, the flag and the record are that
// process's.
void FinishThreadAfterThreadsEnded() {
    ThreadControl& control = Control();
    frame::OwnerClaim claim = NewestClaim(control);
    if (!claim.Held()) return;
    {
        // Ended inside a pulse-on pass: its pulses get their coils on and
        // their whole on time from now, as a taker would give them (a
        // leaving process makes no owner repairs of its own).
        frame::StateLockGuard hold;
        if (frame::StillOwns(claim)) SettleCutPulsePass();
    }
    if (!FinishPulsesInFlight(claim)) return;
    frame::StateLockGuard hold;
    LetRecordGo(claim);
}

}  // namespace vorn::meters
