#include "meters/meter_thread.h"

#include <atomic>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame/frame.h"
#include "frame/owners.h"
#include "libvorn.h"
#include "frame/state_lock.h"
#include "meters/meter_pulsing.h"
#include "meters/meter_seams.h"
#include "platform/platform.h"

namespace vorn::meters {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// This process's side of the meter thread. Never destroyed: a joinable
// std::thread destroyed at exit would end the process.
struct ThreadControl {
    std::mutex mutex;                // guards worker, startsBlocked and seatTaken; taken after the state lock
    std::thread worker;              // this process's meter thread, running or ended
    bool startsBlocked = false;      // while this process detaches
    std::atomic<bool> stopRequested{false};
    // Set from the start of this process's meter thread until it clears
    // meterThreadRunning, so an exit that ended the thread can finish its cycle.
    std::atomic<bool> running{false};
    // The thread's owner seat and its record's epoch, and the word that it holds it now.
    std::atomic<uint16_t> seat{frame::kNoSeat};
    std::atomic<uint32_t> epoch{0};
    std::promise<void> seatTaken;
};

ThreadControl& Control() {
    static ThreadControl& control = *new ThreadControl;
    return control;
}

void TakeSeat(ThreadControl& control) {
    uint16_t seat = control.seat.load();
    if (seat != frame::kNoSeat) frame::TakeReservedSeat(seat);
    control.seatTaken.set_value();
}

frame::OwnerClaim TakeClaim(ThreadControl& control) {
    uint32_t epoch = control.epoch.load();
    return {control.seat.exchange(frame::kNoSeat), epoch};
}

// Under the state lock, in the hold that finds nothing more to do. A thread
// whose record was taken (another process carries its work on) is no longer
// the machine's meter thread: the flag is that other thread's.
void EndThread(ThreadControl& control) {
    frame::OwnerClaim claim = TakeClaim(control);
    if (frame::StillOwns(claim)) frame::State().meterThreadRunning.store(0, kRelaxed);
    frame::ReleaseOwnerSeat(claim);
    control.running.store(false);
}

void SleepRest(uint32_t ms, uint32_t done) {
    if (done < ms) SleepInCycle(ms - done);
}

// The pulses that the lost thread left on get the rest of their on time, and
// the meters their off time after them, before any new pulse.
void FinishLostThreadsPulses() {
    if (AnyMeterPulseOn()) {
        SleepRest(kPulseOnMs, MsSinceNewestPulseOn());
        PulseMetersOff();
    }
    SleepRest(kPulseOffMs, MsSinceLastPulseOff());
}

void RunCycles(ThreadControl& control) {
    for (;;) {
        {
            frame::StateLockGuard hold;
            // An addition made after this hold finds the flag clear and starts
            // a new thread, so no due meter is left without one. A stop comes
            // only between whole pulses: its units stay pending.
            if (StopRequested() || !PulseMetersOn()) {
                EndThread(control);
                return;
            }
        }
        SleepInCycle(kPulseOnMs);
        PulseMetersOff();
        // The off time also before a stop, so the next thread's first pulse
        // is a pulse the meter can count.
        SleepInCycle(kPulseOffMs);
    }
}

void MeterThreadAfterLoss(void*) {
    platform::TightenCurrentThreadTimers();
    ThreadControl& control = Control();
    TakeSeat(control);
    FinishLostThreadsPulses();
    RunCycles(control);
}

}  // namespace

bool StartMeterThread(void (*body)(void*)) {
    ThreadControl& control = Control();
    std::lock_guard lock(control.mutex);
    if (control.startsBlocked) return false;
    // A thread of this process that ran before has cleared meterThreadRunning
    // within a hold of the state lock that our caller now holds: it is past
    // every lock and about to return.
    if (control.worker.joinable()) control.worker.join();
    frame::OwnerClaim claim = frame::ReserveOwnerSeat(frame::OwnerKind::kMeterThread, 0);
    control.epoch.store(claim.epoch);
    control.seat.store(claim.seat);
    control.seatTaken = std::promise<void>();
    std::future<void> seatTaken = control.seatTaken.get_future();
    control.running.store(true);
    try {
        control.worker = StartThreadOf(body);
        if (control.worker.joinable()) platform::NameThread(control.worker.native_handle(), VORN_METER_THREAD_NAME);
    } catch (const std::system_error&) {
        control.running.store(false);
        frame::ReleaseOwnerSeat(TakeClaim(control));
        return false;
    }
    // Until the thread holds its seat, a check would take it for lost; our
    // caller's hold of the state lock keeps every check out meanwhile.
    seatTaken.wait();
    return true;
}

void MeterThread(void*) {
    platform::TightenCurrentThreadTimers();
    ThreadControl& control = Control();
    TakeSeat(control);
    RunCycles(control);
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
// thread that pulses the units still pending.
void StopThreadForDetach() {
    ThreadControl& control = Control();
    std::thread ending;
    {
        std::lock_guard lock(control.mutex);
        control.startsBlocked = true;
        ending = std::move(control.worker);
    }
    control.stopRequested.store(true);
    if (ending.joinable()) ending.join();
    control.stopRequested.store(false);
    std::lock_guard lock(control.mutex);
    control.startsBlocked = false;
}

// The system has ended this process's meter thread somewhere in its cycle:
// the pulse in flight gets its full length, so the meter counts it once, and
// the off time follows, as the thread itself would have done at a stop.
void FinishThreadAfterThreadsEnded() {
    ThreadControl& control = Control();
    if (!control.running.load()) return;
    FinishLostThreadsPulses();
    frame::StateLockGuard hold;
    EndThread(control);
}

}  // namespace vorn::meters
