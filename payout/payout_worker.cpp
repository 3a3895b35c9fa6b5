#include "payout/payout_worker.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace vorn::payout {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Clamps where a + b would wrap: with a = UINT64_MAX - 5 and b = 10 the result is UINT64_MAX. A
// wrapped pause end would lie in the past and end the pause at once.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

}  // namespace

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
      settleTime_(SettleTime(maxMadeTime_)),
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
    PassMarks before = Marks();
    if (processExit_ != nullptr && processExit_->load(std::memory_order_acquire)) {
        EndForProcessExit();
    } else {
        // The coins that left before a stall are still followed and counted.
        bool claimKept = !motorOn_ || io_.KeepMotorClaim();
        TrackExitSensor();
        if (!claimKept) LoseMotor();
        Step();
    }
    changedInPass_ = !(Marks() == before);
    return state_ != WorkerState::Ended;
}

// The sequence is taken before the pass reads anything: a change that the
// pass did not see has moved it on, and the wait returns at once.
void PayoutWorker::Run() {
    for (;;) {
        uint32_t seen = io_.WakeSequence();
        if (!Pass()) return;
        uint64_t due = NextPassDue();
        if (due != 0) io_.WaitForWake(seen, due);
    }
}

PayoutWorker::PassMarks PayoutWorker::Marks() const {
    return {state_,     failure_,     motorOn_,   trackerArmed_,
            lastLevel_, coinArrived_, coinsLeft_, device_.status.paid.load(kRelaxed)};
}

// A pass that changed nothing leaves the next pass the same worker and the
// same inputs; only the clock differs. So the next pass can act only when one
// of the time limits that this state tests runs out, each from a tick that
// the pass left as it was.
uint64_t PayoutWorker::NextPassDue() const {
    if (changedInPass_) return 0;
    // A latched reading caught a level the input has left; the next reading
    // gives the input's present level.
    if (lastLevel_ != lastReading_.madeNow) return 0;
    uint64_t now = io_.Now();
    uint32_t renewMs = motorOn_ ? io_.MotorRenewMs() : 0;
    uint64_t due = DueByState(now);
    return renewMs == 0 ? due : std::min(due, now + renewMs);
}

uint64_t PayoutWorker::DueByState(uint64_t now) const {
    switch (state_) {
        case WorkerState::Run: {
            uint64_t due = ElapsesAt(now, lastCoinTick_, emptyTimeout_);
            if (!motorOn_) {
                due = std::min(due, ElapsesAt(now, device_.switchTick, restartDelay_));
            } else if (trackerArmed_ && lastLevel_) {
                due = std::min(due, ElapsesAt(now, madeSince_, maxMadeTime_));
            }
            return due;
        }
        case WorkerState::Pause: return pauseEnd_;
        case WorkerState::Settle: return ElapsesAt(now, QuietSince(), settleTime_);
        default: return 0;
    }
}

// The process is going: no hopper may keep running after it. The motor is
// switched off if this worker switched it on, and the result follows the
// finish-step rules.
// No settle: nothing can read this process's devices after it, so the run
// books what the sensor's counters show at once and does not wait.
void PayoutWorker::EndForProcessExit() {
    if (state_ == WorkerState::Run || state_ == WorkerState::Pause) state_ = WorkerState::MotorOff;
    if (state_ == WorkerState::MotorOff) StepMotorOff();
    if (state_ == WorkerState::Settle) CountWhatTheSensorShows();
    if (state_ != WorkerState::Ended) StepFinish();
}

void PayoutWorker::FinishAfterThreadEnded() {
    // The thread may have been cut after OutputOn but before the state became Run. If motorOn_ was
    // not yet set, the output is still switched off but no running time is booked.
    if (state_ == WorkerState::MotorOn) state_ = WorkerState::MotorOff;
    EndForProcessExit();
}

// ---- exit sensor ----------------------------------------------------------

// While the motor is off the sensor is armed afresh at each pass; only the
// settle follows it on, as the coins it counts come after the switch-off.
void PayoutWorker::TrackExitSensor() {
    if (!(trackerArmed_ && (motorOn_ || state_ == WorkerState::Settle))) {
        ArmTracker();
    } else {
        FollowSensor();
    }
}

void PayoutWorker::ArmTracker() {
    coinsLeft_ = 0;
    coinArrived_ = false;
    uint64_t now = io_.Now();
    madeSince_ = now;
    levelSince_ = now;
    trackerArmed_ = true;
    lastReading_ = io_.ReadSensor(exitSwitch_);
    lastReadingTick_ = now;
    lastLevel_ = lastReading_.made;
    // A coin already on the sensor counts when it leaves.
    if (lastLevel_ && (options_ & OPT_COIN_AT_START)) coinArrived_ = true;
}

// A pass that finds one change (or none) since the last reading follows the
// level as it reads it, with the time checks. A pass that finds more has
// missed some, while the worker was not running: their coins left all the
// same, and the counters tell how many. A change is timed by when it reached
// the input image, not by when this pass got round to it.
void PayoutWorker::FollowSensor() {
    uint64_t lastTick = lastReadingTick_;
    lastReadingTick_ = io_.Now();
    SensorReading reading = io_.ReadSensor(exitSwitch_);
    uint32_t edges = EdgesSinceLastReading(reading);
    uint64_t changeTick = ChangeTickOf(reading, lastTick);
    lastReading_ = reading;
    if (edges >= 2) {
        FollowUnseenEdges(edges, changeTick);
    } else {
        FollowLevel(reading.made, changeTick);
    }
}

// When the level that the reading shows came: the input's own change tick,
// between the last reading and now; now for a latched reading that shows a
// level the input has left, and for a code without an input.
uint64_t PayoutWorker::ChangeTickOf(const SensorReading& reading, uint64_t lastReadingTick) {
    uint64_t now = io_.Now();
    if (!reading.counted || reading.made != reading.madeNow) return now;
    return std::clamp(reading.changeTick, std::min(lastReadingTick, now), now);
}

// The level changes from `lastLevel_` to the input's present level: through
// the input's changes since the last reading, and first, when a latched
// reading had kept a level the input had already left, back to the input's
// level of then. 0 when the counters cannot tell (no input behind the code,
// or counts that do not fit the levels).
uint32_t PayoutWorker::EdgesSinceLastReading(const SensorReading& reading) const {
    const SensorReading& last = lastReading_;
    if (!reading.counted || !last.counted) return 0;
    uint32_t toMade = reading.madeEdges - last.madeEdges;
    uint32_t toOpen = reading.openEdges - last.openEdges;
    // Changes alternate, starting away from the level of the last reading.
    uint32_t away = last.madeNow ? toOpen : toMade;
    uint32_t back = last.madeNow ? toMade : toOpen;
    bool fits = (away == back && reading.madeNow == last.madeNow) ||
                (away == back + 1 && reading.madeNow != last.madeNow);
    if (!fits) return 0;
    return toMade + toOpen + (lastLevel_ != last.madeNow ? 1u : 0u);
}

// Changes the worker did not see cannot be timed: each is taken as one that
// came after its level had lasted long enough (the board's debounce held
// every level that reached the image), by the rules of a timed change
// otherwise. The present level counts from its own change.
void PayoutWorker::FollowUnseenEdges(uint32_t edges, uint64_t changeTick) {
    bool level = lastLevel_;
    for (uint32_t i = 0; i < edges; ++i) {
        if (!level) {
            coinArrived_ = true;
        } else if (coinArrived_) {
            coinArrived_ = false;
            ++coinsLeft_;
        } else {
            failure_ |= kFailSensor;
        }
        level = !level;
    }
    lastLevel_ = level;
    levelSince_ = changeTick;
    if (level) madeSince_ = changeTick;
}

// `changeTick` stands for "now" wherever the pass times the change it sees.
void PayoutWorker::FollowLevel(bool level, uint64_t changeTick) {
    if (level == lastLevel_) {
        if (level && Elapsed(madeSince_, maxMadeTime_)) {  // a jam; repeats while it stays made
            failure_ |= kFailSensor;
            coinArrived_ = false;
        }
        return;
    }
    if (!TimeElapsed(changeTick, levelSince_, minLevelTime_) && !(options_ & OPT_ANY_EDGE)) {
        // Too quick to count, but taken over as the new level.
        lastLevel_ = level;
        levelSince_ = changeTick;
        return;
    }
    if (!lastLevel_) {  // made edge: a coin arrives
        coinArrived_ = true;
        madeSince_ = changeTick;
        lastLevel_ = true;
        levelSince_ = changeTick;
        return;
    }
    // Open edge: a coin has passed, or something left that was never seen to arrive.
    if (coinArrived_) {
        coinArrived_ = false;
        ++coinsLeft_;
    } else {
        failure_ |= kFailSensor;
    }
    lastLevel_ = false;
    levelSince_ = changeTick;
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
        case WorkerState::Settle: StepSettle(); break;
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
    Log("ON %d\n", static_cast<int>(MotorOutput()));
    state_ = SwitchMotorOn() ? WorkerState::Run : WorkerState::MotorOff;
}

// A motor that nobody could switch off for this worker, were it lost, is
// never switched on.
bool PayoutWorker::SwitchMotorOn() {
    if (!io_.OutputOn(MotorOutput())) {
        failure_ |= kFailUnguarded;
        return false;
    }
    motorOn_ = true;
    AccountMotorOn();
    return true;
}

void PayoutWorker::StepRun() {
    StatusFields& status = device_.status;
    if (status.remaining.load(kRelaxed) == 0 || failure_ != 0 || device_.stopRequest.load(kRelaxed) != 0) {
        // Coins that left while the motor ran were paid out, also those the
        // pass that ends the run finds: they are counted, not dropped.
        BookCoinsLeft();
        state_ = WorkerState::MotorOff;
        return;
    }
    if (Elapsed(lastCoinTick_, emptyTimeout_)) {
        failure_ = kFailEmpty;
        Log("EMPTY\n");
        return;  // the next pass leaves for the switch-off
    }
    if (!motorOn_ && Elapsed(device_.switchTick, restartDelay_)) {  // restart after a forced pause
        trackerArmed_ = false;
        if (!SwitchMotorOn()) return;  // the next pass leaves for the switch-off
    }
    if (coinsLeft_ > 0) CountCoins();
}

// Every coin that has left is counted, also beyond the request; after the
// last one asked for the motor goes off.
void PayoutWorker::CountCoins() {
    if (BookCoinsLeft()) state_ = WorkerState::MotorOff;
    if (!(options_ & OPT_NO_CYCLE) && Elapsed(device_.switchTick, device_.runLeft)) ForcePause();
}

// `paid` grows by every coin that has left, also beyond the request;
// `remaining` shrinks by those of them that were asked for, so it stays
// requested - paid until it reaches 0. True when they used up the rest.
bool PayoutWorker::BookCoinsLeft() {
    uint32_t coins = coinsLeft_;
    if (coins == 0) return false;
    coinsLeft_ = 0;
    StatusFields& status = device_.status;
    status.paid.fetch_add(coins, kRelaxed);
    lastCoinTick_ = io_.Now();
    uint32_t remaining = status.remaining.load(kRelaxed);
    if (remaining == 0) return false;
    uint32_t counted = std::min(coins, remaining);
    status.remaining.store(remaining - counted, kRelaxed);
    return counted == remaining;
}

// The motor has been switched off for this worker and its claim is gone: the
// run ends as after a fault, through the switch-off (which writes nothing
// now) and the settle, so the coins that left meanwhile are counted.
void PayoutWorker::LoseMotor() { failure_ |= kFailStalled; }

void PayoutWorker::ForcePause() {
    io_.OutputOff(MotorOutput());
    motorOn_ = false;
    uint64_t offTick = AccountMotorOff();
    Log("**CYCLE TIME - OFF [%lld][%lld]\n", static_cast<long long>(offTick), static_cast<long long>(device_.runLeft));
    pauseEnd_ = SaturatingAdd(io_.Now(), device_.config.pauseTime.load(kRelaxed));
    state_ = WorkerState::Pause;  // served even when the last coin was just counted
}

// While the pause runs a pass does nothing; Run waits for its end.
void PayoutWorker::StepPause() {
    if (io_.Now() < pauseEnd_) return;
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
    motorOffTick_ = io_.Now();
    state_ = WorkerState::Settle;
}

// The hopper coasts: a coin already on its way leaves after the switch-off,
// and is paid all the same. The run's count is final once the sensor has kept
// its level for the settle time, from the switch-off or its last change: open,
// or made so long that it is a jam (whose coin does not leave).
void PayoutWorker::StepSettle() {
    BookCoinsLeft();
    if (Elapsed(QuietSince(), settleTime_)) state_ = WorkerState::Finish;
}

uint64_t PayoutWorker::QuietSince() const { return std::max(motorOffTick_, levelSince_); }

// What the counters already show, in one reading: the coins that left by now.
void PayoutWorker::CountWhatTheSensorShows() {
    if (trackerArmed_) FollowSensor();
    BookCoinsLeft();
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
