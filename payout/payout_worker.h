// The payout worker: one payout on one device, as a state machine run in
// passes. Each pass tracks the exit sensor, then does the step of the current
// state. Between two passes that it could not tell apart it waits. The board,
// the clock and the console come through WorkerIo, so a pass can be driven
// with a scripted sensor and clock.
//
// The sensor is followed by its level, as each pass reads it, and by the
// input's change counters: a coin that came and went between two readings,
// while the worker was not running, is counted all the same.
#ifndef VORN_PAYOUT_PAYOUT_WORKER_H
#define VORN_PAYOUT_PAYOUT_WORKER_H

#include <atomic>
#include <cstdint>

#include "payout/payout_devices.h"
#include "payout/time_elapsed.h"

namespace vorn::payout {

// One reading of the exit sensor, with the input's change counters.
struct SensorReading {
    bool made;            // ReadSwitch(exitSwitch) is 1
    bool counted;         // the code names an input with counters; else the rest means nothing
    bool madeNow;         // the input's present level, as an unlatched reading would give it
    uint32_t madeEdges;   // the input's changes to made so far
    uint32_t openEdges;   // its changes to open so far
    uint64_t changeTick;  // tick at which the input's present level came
};

class WorkerIo {
public:
    virtual ~WorkerIo() = default;
    virtual uint64_t Now() = 0;                           // ms tick; every call a fresh reading
    virtual SensorReading ReadSensor(uint16_t code) = 0;  // one ReadSwitch, with the counters
    // Mode on, outputs refreshed; false when the motor could not be guarded
    // (no owner seat for its claim) and stays off.
    virtual bool OutputOn(uint16_t output) = 0;
    virtual void OutputOff(uint16_t output) = 0;  // mode off, outputs refreshed
    virtual void Console(const char* line) = 0;   // one complete line, with its "\n"
    // Waiting between passes: the sequence that moves on with every change of
    // the inputs, a stop request and the process's exit, and a sleep until it
    // moves on from `seen` or the tick reaches `dueTick` (may end early).
    virtual uint32_t WakeSequence() = 0;
    virtual void WaitForWake(uint32_t seen, uint64_t dueTick) = 0;
    // Renews the running motor's claim, before a pass reads the sensor: false
    // when the claim was taken from this worker because it stalled (a watchdog
    // has switched the motor off for it, and the run ends).
    virtual bool KeepMotorClaim() { return true; }
    // How often a running motor's claim needs renewing, in ms; 0: never.
    virtual uint32_t MotorRenewMs() { return 0; }
};

// Settle: the motor is off and the worker still counts the coins that coast
// out, until the hopper has been quiet for the settle time.
enum class WorkerState : uint8_t {
    Start = 0,
    MotorOn = 1,
    Run = 2,
    Pause = 3,
    MotorOff = 4,
    Finish = 5,
    Settle = 6,
    Ended
};

// How long the exit sensor must have kept its level, after the motor went
// off, before the run's count is final: a coin takes at most maxMadeTime to
// pass the sensor (longer is a jam), so one that was on its way as the motor
// stopped has come and gone by then. A caller's "never" is held to a second.
constexpr uint64_t kSettleTimeCap = 1000;
constexpr uint64_t SettleTime(uint64_t maxMadeTime) {
    return maxMadeTime < kSettleTimeCap ? maxMadeTime : kSettleTimeCap;
}

constexpr uint16_t kFailEmpty = 0x01;
constexpr uint16_t kFailSensor = 0x18;
// The worker stalled (its process stopped, say) and its motor was switched off for it.
constexpr uint16_t kFailStalled = 0x20;
// No owner seat was free to guard the motor, so it was never switched on.
constexpr uint16_t kFailUnguarded = 0x40;

class PayoutWorker {
public:
    // Takes the run's fixed settings from the device's configuration. A set
    // `processExit` ends the run at its next pass, from any state, motor off.
    PayoutWorker(PayoutDevice& device, WorkerIo& io, const std::atomic<bool>* processExit = nullptr);

    // One pass; false once the worker has ended (result stored, inProgress 0).
    bool Pass();
    // Passes until the end. After a pass that changed nothing it waits for a
    // wake (an input change, a stop request, the process's exit) or for the
    // next tick at which a pass could act on its own, NextPassDue().
    void Run();

    // After a pass: the tick from which the next pass could act without a
    // wake, or 0 when it may act at once (the last pass changed something).
    // UINT64_MAX: only a wake can give it something to do.
    uint64_t NextPassDue() const;

    // The worker's thread was ended mid-pass (by the system, at a process
    // exit): finishes the run as a process exit does. The motor is switched
    // off from every state in which it may have been switched on, as the pass
    // may have been cut between the switch and the state change.
    void FinishAfterThreadEnded();

    WorkerState State() const { return state_; }
    uint16_t Failure() const { return failure_; }
    bool MotorIsOn() const { return motorOn_; }

private:
    // What a pass may change; two equal marks, nothing changed.
    struct PassMarks {
        WorkerState state;
        uint16_t failure;
        bool motorOn, trackerArmed, lastLevel, coinArrived;
        uint32_t coinsLeft, paid;
        bool operator==(const PassMarks&) const = default;
    };
    PassMarks Marks() const;

    void TrackExitSensor();
    void ArmTracker();
    void FollowSensor();
    void FollowLevel(bool level, uint64_t changeTick);
    uint32_t EdgesSinceLastReading(const SensorReading& reading) const;
    uint64_t ChangeTickOf(const SensorReading& reading, uint64_t lastReadingTick);
    void FollowUnseenEdges(uint32_t edges, uint64_t changeTick);
    void Step();
    void StepStart();
    void StepMotorOn();
    void StepRun();
    void StepPause();
    void StepMotorOff();
    void StepSettle();
    uint64_t QuietSince() const;
    void CountWhatTheSensorShows();
    void StepFinish();
    void CountCoins();
    bool BookCoinsLeft();
    void ForcePause();
    void LoseMotor();
    bool SwitchMotorOn();
    void EndForProcessExit();
    uint64_t DueByState(uint64_t now) const;

    void AccountMotorOn();
    uint64_t AccountMotorOff();
    bool Elapsed(uint64_t start, uint64_t limit) { return TimeElapsed(io_.Now(), start, limit); }
    bool MadeNow() { return io_.ReadSensor(exitSwitch_).made; }
    uint16_t MotorOutput() const { return device_.config.motorOutput.load(std::memory_order_relaxed); }
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

    PayoutDevice& device_;
    WorkerIo& io_;
    const std::atomic<bool>* processExit_;

    // Taken once at the start and kept for the whole run.
    const uint16_t exitSwitch_;
    const uint16_t options_;
    const uint64_t emptyTimeout_;
    const uint64_t minLevelTime_;
    const uint64_t maxMadeTime_;
    const uint64_t restartDelay_;
    const uint64_t settleTime_;

    WorkerState state_ = WorkerState::Start;
    uint16_t failure_ = 0;
    bool motorOn_ = false;
    bool trackerArmed_ = false;
    bool lastLevel_ = false;  // true: made
    bool coinArrived_ = false;
    uint32_t coinsLeft_ = 0;  // coins that have left the sensor and wait to be counted
    uint64_t levelSince_ = 0;
    uint64_t madeSince_ = 0;
    uint64_t lastCoinTick_;
    uint64_t pauseEnd_ = 0;
    uint64_t motorOffTick_ = 0;  // the run's last switch-off, from which the settle counts
    // The tracker's last reading of the sensor and its tick: what the counters
    // said then, against which the next reading finds the changes in between.
    SensorReading lastReading_{};
    uint64_t lastReadingTick_ = 0;
    bool changedInPass_ = true;
};

}  // namespace vorn::payout

#endif
