#include "meters/meter_thread.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "meters/meter_pulsing.h"
#include "meters/meter_seams.h"
#include "platform/platform.h"

namespace vorn::meters {

namespace {

// This process's side of the meter thread. Never destroyed: a joinable
// std::thread destroyed at exit would end the process.
struct ThreadControl {
    std::mutex mutex;                // guards worker and startsBlocked; taken after the state lock
    std::thread worker;              // this process's meter thread, running or ended
    bool startsBlocked = false;      // while this process detaches
    std::atomic<bool> stopRequested{false};
    // Set from the start of this process's meter thread until it clears
    // meterThreadRunning; with the tick of its last pulse-on or pulse-off pass,
    // so an exit that ended the thread can finish its cycle.
    std::atomic<bool> running{false};
    std::atomic<uint64_t> lastSwitchTick{0};
};

ThreadControl& Control() {
    static ThreadControl& control = *new ThreadControl;
    return control;
}

void NoteSwitch(ThreadControl& control) { control.lastSwitchTick.store(platform::TickMs()); }

// Sleeps what is left of `ms` since the thread's last switch.
void SleepRestOf(ThreadControl& control, uint32_t ms) {
    uint64_t since = platform::TickMs() - control.lastSwitchTick.load();
    if (since < ms) SleepInCycle(static_cast<uint32_t>(ms - since));
}

}  // namespace

bool StartMeterThread() {
    ThreadControl& control = Control();
    std::lock_guard lock(control.mutex);
    if (control.startsBlocked) return false;
    // A thread of this process that ran before has cleared meterThreadRunning
    // within a hold of the state lock that our caller now holds: it is past
    // every lock and about to return.
    if (control.worker.joinable()) control.worker.join();
    control.running.store(true);
    try {
        control.worker = StartThreadOf(MeterThread);
    } catch (const std::system_error&) {
        control.running.store(false);
        return false;
    }
    return true;
}

void MeterThread(void*) {
    platform::TightenCurrentThreadTimers();
    ThreadControl& control = Control();
    SharedIoState& state = frame::State();
    for (;;) {
        {
            frame::StateLockGuard hold;
            NoteSwitch(control);
            // An addition made after this hold finds the flag clear and starts
            // a new thread, so no due meter is left without one. A stop comes
            // only between whole pulses: its units stay pending.
            if (StopRequested() || !PulseMetersOn()) {
                state.meterThreadRunning.store(0, std::memory_order_relaxed);
                control.running.store(false);
                return;
            }
        }
        SleepInCycle(kPulseOnMs);
        {
            frame::StateLockGuard hold;
            PulseMetersOff();
            NoteSwitch(control);
        }
        // The off time also before a stop, so the next thread's first pulse
        // is a pulse the meter can count.
        SleepInCycle(kPulseOffMs);
    }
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
    if (AnyMeterPulseOn()) {
        SleepRestOf(control, kPulseOnMs);
        frame::StateLockGuard hold;
        PulseMetersOff();
        NoteSwitch(control);
    }
    SleepRestOf(control, kPulseOffMs);
    frame::StateLockGuard hold;
    frame::State().meterThreadRunning.store(0, std::memory_order_relaxed);
    control.running.store(false);
}

}  // namespace vorn::meters
