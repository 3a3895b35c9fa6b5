/*
 * Drives one payout from motor start to stored result. A pass first turns sensor readings into
 * flags (coin left, sensor failure), then runs one state step that consumes them, so a coin is
 * counted in the pass that saw it leave. Run loops until the target is reached, a failure is set
 * or a stop is requested; a used-up duty allowance sends it through Pause and back. Duty figures
 * live on the device, the remaining state in the worker. Every way out goes through StepFinish,
 * which publishes the result.
 */
#include "payout/payout_worker.h"

#include <cstdarg>
#include <cstdio>

namespace vorn::payout {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Clamps where a + b would wrap: with a = UINT64_MAX - 5 and b = 10 the result is UINT64_MAX. A
// wrapped pause end would lie in the past and end the pause at once.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

// The empty timeout already runs from here, since lastCoinTick_ starts at construction and not at
// the motor's switch-on. Cycle time, pause time and motor output are not copied; they are read
// from the configuration at each use.
PayoutWorker::PayoutWorker(PayoutDevice& device, WorkerIo& io, const std::atomic<bool>* processExit)
    : device_(device),
      io_(io),
      processExit_(processExit),
      exitSwitch_(device.config.exitSwitch.load(kRelaxed)),
      options_(device.config.options.load(kRelaxed) & 0xFFu),
      emptyTimeout_(device.config.emptyTimeout.load(kRelaxed)),
      minLevelTime_(device.config.minLevelTime.load(kRelaxed)),
      maxMadeTime_(device.config.maxMadeTime.load(kRelaxed)),
      restartDelay_(device.config.restartDelay.load(kRelaxed)),
      lastCoinTick_(io.Now()) {}

void PayoutWorker::Log(const char* format, ...) {
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    io_.Console(line);
}

bool PayoutWorker::Pass() {
    if (state_ == WorkerState::Ended) return false;
    if (processExit_ != nullptr && processExit_->load(std::memory_order_acquire)) {
        EndForProcessExit();
    } else {
        TrackExitSensor();
        Step();
    }
    return state_ != WorkerState::Ended;
}

// The process is going: no hopper may keep running after it. The motor is
// switched off if this worker switched it on, and the result follows the
// finish-step rules.
void PayoutWorker::EndForProcessExit() {
    // Between passes, Start and MotorOn mean that the motor was never switched on, so these go
    // straight to the finish step. An ended run passes all three tests untouched and keeps its
    // result.
    if (state_ == WorkerState::Run || state_ == WorkerState::Pause) state_ = WorkerState::MotorOff;
    if (state_ == WorkerState::MotorOff) StepMotorOff();
    if (state_ != WorkerState::Ended) StepFinish();
}

void PayoutWorker::FinishAfterThreadEnded() {
    // The thread may have been cut after OutputOn but before the state became Run. If motorOn_ was
    // not yet set, the output is still switched off but no running time is booked.
    if (state_ == WorkerState::MotorOn) state_ = WorkerState::MotorOff;
    EndForProcessExit();
}

// ---- exit sensor ----------------------------------------------------------

void PayoutWorker::TrackExitSensor() {
    // With the motor off this rearms in every pass, so level changes during a pause neither count
    // as coins nor raise a failure.
    if (!(trackerArmed_ && motorOn_)) {
        ArmTracker();
    } else {
        FollowLevel(MadeNow());
    }
}

void PayoutWorker::ArmTracker() {
    coinLeft_ = false;
    coinArrived_ = false;
    uint64_t now = io_.Now();
    madeSince_ = now;
    levelSince_ = now;
    trackerArmed_ = true;
    lastLevel_ = MadeNow();
    // A coin already on the sensor counts when it leaves.
    if (lastLevel_ && (options_ & OPT_COIN_AT_START)) coinArrived_ = true;
}

void PayoutWorker::FollowLevel(bool level) {
    if (level == lastLevel_) {
        if (level && Elapsed(madeSince_, maxMadeTime_)) {  // a jam; repeats while it stays made
            failure_ |= kFailSensor;
            // A jammed coin is not counted when it finally leaves.
            coinArrived_ = false;
        }
        return;
    }
    // A level must have lasted minLevelTime_ before its end counts as an edge. With a limit of 5
    // and a made edge at tick 100, an open reading at 103 is only taken over, while one at 106
    // sets coinLeft_.
    if (!Elapsed(levelSince_, minLevelTime_) && !(options_ & OPT_ANY_EDGE)) {
        // Too quick to count, but taken over as the new level.
        lastLevel_ = level;
        levelSince_ = io_.Now();
        return;
    }
    if (!lastLevel_) {  // made edge: a coin arrives
        coinArrived_ = true;
        madeSince_ = io_.Now();
        lastLevel_ = true;
        levelSince_ = io_.Now();
        return;
    }
    // Open edge: a coin has passed, or something left that was never seen to arrive.
    if (coinArrived_) {
        coinArrived_ = false;
        coinLeft_ = true;
    } else {
        failure_ |= kFailSensor;
    }
    lastLevel_ = false;
    levelSince_ = io_.Now();
}

// ---- duty accounting --------------------------------------------------------

void PayoutWorker::AccountMotorOn() {
    uint64_t now = io_.Now();
    uint64_t rest = now - device_.dutyMarkTick;
    // Rest pays back running time one for one, down to 0. With dutyTime 4000, a rest of 1500 and a
    // cycle time of 10000, dutyTime becomes 2500 and runLeft 7500.
    device_.dutyTime = device_.dutyTime > rest ? device_.dutyTime - rest : 0;
    device_.dutyMarkTick = now;
    device_.switchTick = now;
    uint64_t cycleTime = device_.config.cycleTime.load(kRelaxed);
    // At 0 the next counted coin forces a pause, unless OPT_NO_CYCLE is set.
    device_.runLeft = cycleTime > device_.dutyTime ? cycleTime - device_.dutyTime : 0;
}

uint64_t PayoutWorker::AccountMotorOff() {
    uint64_t now = io_.Now();
    // Books the time since the last mark as running time, so this may only be called for a motor
    // that was on. Moving the mark makes the next AccountMotorOn see only the rest.
    device_.dutyTime += now - device_.dutyMarkTick;
    device_.dutyMarkTick = now;
    device_.switchTick = now;
    return now;
}

// ---- states -----------------------------------------------------------------

void PayoutWorker::Step() {
    switch (state_) {
        case WorkerState::Start: StepStart(); break;
        case WorkerState::MotorOn: StepMotorOn(); break;
        case WorkerState::Run: StepRun(); break;
        case WorkerState::Pause: StepPause(); break;
        case WorkerState::MotorOff: StepMotorOff(); break;
        case WorkerState::Finish: StepFinish(); break;
        case WorkerState::Ended: break;
    }
}

void PayoutWorker::StepStart() {
    Log("SWIT = %d Made = %s\n", static_cast<int>(exitSwitch_), MadeNow() ? "YES" : "NO");
    Log("EMPTY TIMEOUT = %lld\n", static_cast<long long>(emptyTimeout_));
    state_ = WorkerState::MotorOn;
}

void PayoutWorker::StepMotorOn() {
    uint16_t output = MotorOutput();
    Log("ON %d\n", static_cast<int>(output));
    // The output goes on before the state changes; FinishAfterThreadEnded relies on this order
    // when it treats MotorOn as possibly running.
    io_.OutputOn(output);
    motorOn_ = true;
    AccountMotorOn();
    state_ = WorkerState::Run;
}

void PayoutWorker::StepRun() {
    StatusFields& status = device_.status;
    if (status.remaining.load(kRelaxed) == 0 || failure_ != 0 || device_.stopRequest.load(kRelaxed) != 0) {
        state_ = WorkerState::MotorOff;
        return;
    }
    if (Elapsed(lastCoinTick_, emptyTimeout_)) {
        // Plain assignment loses nothing: failure_ was tested to be 0 above.
        failure_ = kFailEmpty;
        Log("EMPTY\n");
        return;  // the next pass leaves for the switch-off
    }
    // The delay counts from the switch-off, so the pause itself is part of it.
    if (!motorOn_ && Elapsed(device_.switchTick, restartDelay_)) {  // restart after a forced pause
        io_.OutputOn(MotorOutput());
        // Makes the next pass take a new starting level now that the motor turns again.
        trackerArmed_ = false;
        motorOn_ = true;
        AccountMotorOn();
    }
    if (coinLeft_) CountCoin();
}

void PayoutWorker::CountCoin() {
    StatusFields& status = device_.status;
    status.paid.fetch_add(1, kRelaxed);
    uint32_t remaining = status.remaining.load(kRelaxed);
    // Guards the unsigned count against wrapping below 0.
    if (remaining > 0) {
        status.remaining.store(remaining - 1, kRelaxed);
        if (remaining == 1) state_ = WorkerState::MotorOff;
    }
    coinLeft_ = false;
    lastCoinTick_ = io_.Now();
    // The cycle limit is tested only here, just after a coin has cleared the sensor. A pause
    // forced on the last coin replaces MotorOff; Run then finds nothing remaining and leaves
    // without restarting the motor.
    if (!(options_ & OPT_NO_CYCLE) && Elapsed(device_.switchTick, device_.runLeft)) ForcePause();
}

void PayoutWorker::ForcePause() {
    io_.OutputOff(MotorOutput());
    motorOn_ = false;
    uint64_t offTick = AccountMotorOff();
    Log("**CYCLE TIME - OFF [%lld][%lld]\n", static_cast<long long>(offTick), static_cast<long long>(device_.runLeft));
    pauseEnd_ = SaturatingAdd(io_.Now(), device_.config.pauseTime.load(kRelaxed));
    state_ = WorkerState::Pause;  // served even when the last coin was just counted
}

void PayoutWorker::StepPause() {
    if (io_.Now() < pauseEnd_) {
        io_.SleepOneMs();
        return;
    }
    Log("PAUSE FINISHED\n");
    state_ = WorkerState::Run;
}

void PayoutWorker::StepMotorOff() {
    uint16_t output = MotorOutput();
    Log("OFF %d\n", static_cast<int>(output));
    io_.OutputOff(output);
    // A motor already stopped by a forced pause has been resting since: that
    // time must not be booked as running time.
    if (motorOn_) AccountMotorOff();
    motorOn_ = false;
    state_ = WorkerState::Finish;
}

void PayoutWorker::StepFinish() {
    StatusFields& status = device_.status;
    int32_t result;
    // Full payment outranks any failure or stop request. A stop with coins still due ends as
    // RESULT_FAILED with failure 00.
    if (status.remaining.load(kRelaxed) == 0) {
        result = RESULT_DONE;
    } else if (failure_ & kFailEmpty) {
        result = RESULT_EMPTY;
    } else {
        Log("Failure = %02x\n", static_cast<unsigned>(failure_));
        result = RESULT_FAILED;
    }
    status.result.store(result, kRelaxed);
    // Stored last, with release order: whoever reads 0 here with acquire order also sees the
    // result.
    status.inProgress.store(0, std::memory_order_release);
    state_ = WorkerState::Ended;
}

}  // namespace vorn::payout
