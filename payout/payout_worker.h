// The payout worker: one payout on one device, as a state machine run in
// passes. Each pass tracks the exit sensor, then does the step of the current
// state. The board, the clock and the console come through WorkerIo, so a pass
// can be driven with a scripted sensor and clock.
#ifndef VORN_PAYOUT_PAYOUT_WORKER_H
#define VORN_PAYOUT_PAYOUT_WORKER_H

#include <atomic>
#include <cstdint>

#include "payout/payout_devices.h"
#include "payout/time_elapsed.h"

namespace vorn::payout {

class WorkerIo {
public:
    virtual ~WorkerIo() = default;
    virtual uint64_t Now() = 0;                        // ms tick; every call a fresh reading
    virtual uint8_t ReadSwitch(uint16_t code) = 0;     // 1 while made
    virtual void OutputOn(uint16_t output) = 0;        // mode on, outputs refreshed
    virtual void OutputOff(uint16_t output) = 0;       // mode off, outputs refreshed
    virtual void SleepOneMs() = 0;
    virtual void Console(const char* line) = 0;        // one complete line, with its "\n"
};

enum class WorkerState : uint8_t { Start = 0, MotorOn = 1, Run = 2, Pause = 3, MotorOff = 4, Finish = 5, Ended };

constexpr uint16_t kFailEmpty = 0x01;
constexpr uint16_t kFailSensor = 0x18;

class PayoutWorker {
public:
    // Takes the run's fixed settings from the device's configuration. A set
    // `processExit` ends the run at its next pass, from any state, motor off.
    PayoutWorker(PayoutDevice& device, WorkerIo& io, const std::atomic<bool>* processExit = nullptr);

    // One pass; false once the worker has ended (result stored, inProgress 0).
    bool Pass();
    void Run() {
        while (Pass()) {
        }
    }

    // The worker's thread was ended mid-pass (by the system, at a process
    // exit): finishes the run as a process exit does. The motor is switched
    // off from every state in which it may have been switched on, as the pass
    // may have been cut between the switch and the state change.
    void FinishAfterThreadEnded();

    WorkerState State() const { return state_; }
    uint16_t Failure() const { return failure_; }
    bool MotorIsOn() const { return motorOn_; }

private:
    void TrackExitSensor();
    void ArmTracker();
    void FollowLevel(bool level);
    void Step();
    void StepStart();
    void StepMotorOn();
    void StepRun();
    void StepPause();
    void StepMotorOff();
    void StepFinish();
    void CountCoin();
    void ForcePause();
    void EndForProcessExit();

    void AccountMotorOn();
    uint64_t AccountMotorOff();
    bool Elapsed(uint64_t start, uint64_t limit) { return TimeElapsed(io_.Now(), start, limit); }
    bool MadeNow() { return io_.ReadSwitch(exitSwitch_) == 1; }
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

    WorkerState state_ = WorkerState::Start;
    uint16_t failure_ = 0;
    bool motorOn_ = false;
    bool trackerArmed_ = false;
    bool lastLevel_ = false;  // true: made
    bool coinArrived_ = false;
    bool coinLeft_ = false;
    uint64_t levelSince_ = 0;
    uint64_t madeSince_ = 0;
    uint64_t lastCoinTick_;
    uint64_t pauseEnd_ = 0;
};

}  // namespace vorn::payout

#endif
