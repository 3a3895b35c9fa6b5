// The payout worker's state machine, pass by pass, on a scripted sensor and clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "payout/payout_worker.h"
#include "tests/payout/scripted_board.h"
#include "tests/support/payout_configs.h"

namespace vorn::test {
namespace {

using payout::PayoutWorker;
using payout::WorkerState;

// Given as emptyTimeout, this keeps a run from ending empty, so a test with long gaps ends by its
// last coin, a fault or a stop request instead. As maxMadeTime it still gives a finite settle,
// because SettleTime caps it at 1000.
constexpr uint64_t kNever = UINT64_MAX;

// Drives one worker against a scripted board whose clock moves when the test moves it, so limits
// can be checked to the exact tick. The members are public because the lambdas in the case tables
// and CoinAfter work on the fixture from outside the class.
class WorkerTest : public ::testing::Test {
public:
    // What Payout does before the worker's thread starts.
    void Start(uint32_t count) {
        // The worker gets its settings through the device, so a test has to change config before
        // calling Start. A later change to config has no effect until the test stores it in the
        // device again.
        device.config.Store(config);
        device.status.requested = count;
        device.status.remaining = count;
        device.status.paid = 0;
        device.status.inProgress = 1;
        device.stopRequest = 0;
        // A second Start in the same test builds a new worker, but device and board keep their
        // contents. Duty time, switch tick, clock and journal therefore carry over from the run
        // before.
        worker.emplace(device, board, &processExit);
    }
    // One pass per millisecond.
    void Passes(int ms) {
        for (int i = 0; i < ms; ++i) {
            // The pass runs at the current tick and the clock moves afterwards. After Passes(10)
            // from tick T, the last pass ran at T+9 and board.now is T+10, which is why many
            // checks below are off by one from board.now.
            worker->Pass();
            ++board.now;
        }
    }
    // Starts and runs until the motor is on and the sensor has been open a while.
    void StartRunning(uint32_t count) {
        Start(count);
        Passes(10);
        // A failed ASSERT leaves only this helper, so the calling test goes on with its next line.
        ASSERT_EQ(worker->State(), WorkerState::Run);
    }
    // A coin at the sensor for madeMs, then an open gap; returns the tick of
    // the pass that saw it leave.
    uint64_t Coin(int madeMs = 20, int gapMs = 30) {
        board.made = true;
        Passes(madeMs);
        board.made = false;
        // Taken before the gap's passes, so it is the tick of the first pass with the sensor open.
        // A coin set down at T with madeMs 20 is seen made from T to T+19 and leaves at T+20. With
        // gapMs 0 no pass has seen it leave yet, and the caller's next pass counts it.
        uint64_t left = board.now;
        Passes(gapMs);
        return left;
    }
    void PassUntil(WorkerState state, int limit = 100'000) {
        // Stops as well when the run has ended or the limit is used up, so returning does not
        // prove that the state was reached. Callers that depend on it check State() afterwards.
        for (int i = 0; i < limit && worker->State() != state && worker->State() != WorkerState::Ended; ++i) Passes(1);
    }
    void RunToEnd() {
        PassUntil(WorkerState::Ended);
        ASSERT_EQ(worker->State(), WorkerState::Ended);
    }

    int32_t Result() const { return device.status.result; }
    uint32_t Paid() const { return device.status.paid; }
    // Gives the position of the first match, or -1 if there is none. Two positions can be compared
    // to check the order of messages and motor switches, since both go into the same journal.
    std::ptrdiff_t Index(const std::string& entry) const {
        auto it = std::find(board.journal.begin(), board.journal.end(), entry);
        return it == board.journal.end() ? -1 : it - board.journal.begin();
    }
    long Occurrences(const std::string& entry) const {
        return std::count(board.journal.begin(), board.journal.end(), entry);
    }
    std::string LastMotorEvent() const {
        for (auto it = board.journal.rbegin(); it != board.journal.rend(); ++it) {
            // Matches the start of the entry, so it finds the switching of the output ("motor off
            // 7") and passes over the messages about it ("OFF 7\n").
            if (it->rfind("motor", 0) == 0) return *it;
        }
        return "";
    }

    // Motor output 7 and sensor code 12 are the numbers that appear in the expected journals. The
    // cycle time of 100 s is far longer than these runs keep the motor on, so no pause comes
    // between unless a test lowers it.
    PayoutConfig config = HopperPayout(7, 12, {.cycleTime = 100'000, .emptyTimeout = 1000, .maxMadeTime = 200});
    payout::PayoutDevice device;
    ScriptedBoard board;
    std::atomic<bool> processExit{false};
    // Declared last so that it is destroyed first: the worker is built on device, board and
    // processExit and must not outlive them.
    std::optional<PayoutWorker> worker;
};

// Compares the whole journal, so it also fixes the order: sensor and timeout messages first, then
// each motor message just before its switch. A request for nothing still ends as done, and a pass
// after the end returns false.
TEST_F(WorkerTest, ZeroCoinsSwitchesTheMotorOnAndStraightOffAgain) {
    Start(0);
    RunToEnd();
    EXPECT_EQ(board.journal, (std::vector<std::string>{"SWIT = 12 Made = NO\n", "EMPTY TIMEOUT = 1000\n", "ON 7\n",
                                                       "motor on 7", "OFF 7\n", "motor off 7"}));
    EXPECT_EQ(Result(), RESULT_DONE);
    EXPECT_EQ(Paid(), 0u);
    EXPECT_EQ(device.status.inProgress, 0);
    EXPECT_FALSE(worker->Pass());
}

TEST_F(WorkerTest, CountsEachCoinWhenItLeavesTheSensor) {
    // 0x8000 + 0x4000 + 3 is 32768 + 16384 + 3 = 49155, the number in the first message below. The
    // code must reach the board with its upper bits still set.
    config.exitSwitch = 0x8000 | 0x4000 | 3;
    config.emptyTimeout = kNever;
    StartRunning(3);
    board.made = true;
    Passes(20);
    EXPECT_EQ(Paid(), 0u) << "a coin at the sensor is not yet paid";
    board.made = false;
    Passes(1);
    EXPECT_EQ(Paid(), 1u);
    EXPECT_EQ(device.status.remaining, 2u);
    Passes(30);
    Coin();
    Coin();
    RunToEnd();
    EXPECT_EQ(Paid(), 3u);
    EXPECT_EQ(device.status.remaining, 0u);
    EXPECT_EQ(Result(), RESULT_DONE);
    EXPECT_EQ(board.journal.front(), "SWIT = 49155 Made = NO\n") << "the whole code, flags and all";
    EXPECT_EQ(board.lastSwitchCode, config.exitSwitch);
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
}

// The empty time counts from the first pass, one tick before the motor goes on. With the first
// pass at T, the passes up to T+999 stay quiet and the one at T+1000 reports EMPTY. Ending empty
// is not a failure, so no failure message may appear.
TEST_F(WorkerTest, EndsEmptyExactlyAtTheTimeoutWithoutACoin) {
    config.emptyTimeout = 1000;
    uint64_t started = board.now;
    Start(4);
    while (board.now < started + 1000) Passes(1);
    EXPECT_EQ(Index("EMPTY\n"), -1);
    Passes(1);
    EXPECT_EQ(board.journal.back(), "EMPTY\n");
    RunToEnd();
    EXPECT_EQ(Result(), RESULT_EMPTY);
    EXPECT_EQ(device.status.remaining, 4u);
    EXPECT_EQ(Index("Failure = 01\n"), -1);
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
}

TEST_F(WorkerTest, EmptyTimerRestartsWithEachCoin) {
    config.emptyTimeout = 100;
    StartRunning(3);
    // From a start at T, the coins leave at T+30 and T+120 and the last pass runs at T+189. A
    // timer that was not restarted would run out at T+100. Restarted, it never gets further than
    // 90 of its 100 ms.
    Coin(20, 70);
    Coin(20, 70);
    EXPECT_EQ(Paid(), 2u);
    EXPECT_EQ(worker->State(), WorkerState::Run);
}

// WorkerTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class JamTest : public WorkerTest, public ::testing::WithParamInterface<uint64_t> {};

// For 200, a coin that arrives at tick A is still accepted by the pass at A+199 and is a fault at
// A+200. The pass that sees the arrival does not judge its length, so a limit of 0 acts like 1: no
// fault at A, a fault at A+1.
TEST_P(JamTest, SensorMadeForMaxMadeTimeIsASensorFault) {
    config.maxMadeTime = GetParam();
    StartRunning(2);
    board.made = true;
    uint64_t arrived = board.now;
    Passes(1);
    while (board.now < arrived + config.maxMadeTime) Passes(1);
    EXPECT_EQ(worker->Failure(), 0) << "not yet at " << board.now - arrived << " ms";
    Passes(1);
    EXPECT_EQ(worker->Failure(), payout::kFailSensor);
    RunToEnd();
    EXPECT_EQ(board.journal.back(), "Failure = 18\n");
    EXPECT_EQ(Result(), RESULT_FAILED);
    EXPECT_EQ(Paid(), 0u);
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
}

INSTANTIATE_TEST_SUITE_P(MaxMadeTime, JamTest, ::testing::Values(200, 1, 0));

struct EdgeCase {
    // Becomes the last part of the test's name through the generator at the instantiation, so it
    // must be unique in its table and hold only characters that googletest allows there, which
    // excludes spaces.
    const char* name;
    uint16_t options;
    int madeMs, gapMs, coins;
    uint32_t count, paid;
    int32_t result;
};

// googletest finds this overload by argument lookup and prints the case by its name in messages.
// Without it, a struct that has no printer is shown as raw bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class QuickEdgeTest : public WorkerTest, public ::testing::WithParamInterface<EdgeCase> {};

// The limit is 5 ms. A closure of 5 ms counts and one of 4 ms does not, so the run that waits for
// that coin ends empty after its timeout. With OPT_ANY_EDGE the length is not tested. A gap of 4
// ms after a counted coin ends in a fault, and the first coin stays paid.
TEST_P(QuickEdgeTest, EdgesShorterThanMinLevelTime) {
    const EdgeCase& c = GetParam();
    config.options = c.options;
    config.minLevelTime = 5;
    StartRunning(c.count);
    for (int i = 0; i < c.coins; ++i) Coin(c.madeMs, c.gapMs);
    RunToEnd();
    EXPECT_EQ(Paid(), c.paid);
    EXPECT_EQ(Result(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickEdgeTest,
    ::testing::Values(EdgeCase{"ShortMadeCountsNothing", 0, 4, 30, 1, 1, 0, RESULT_EMPTY},
                      EdgeCase{"ShortMadeCountsWithAnyEdge", OPT_ANY_EDGE, 4, 30, 1, 1, 1, RESULT_DONE},
                      EdgeCase{"MadeOfMinLevelTimeCounts", 0, 5, 30, 1, 1, 1, RESULT_DONE},
                      EdgeCase{"ShortGapIsASensorFault", 0, 20, 4, 2, 3, 1, RESULT_FAILED},
                      EdgeCase{"ShortGapCountsWithAnyEdge", OPT_ANY_EDGE, 20, 4, 2, 2, 2, RESULT_DONE}),
    [](const auto& info) { return std::string(info.param.name); });

struct RestingCoinCase {
    const char* name;
    bool atRestart;  // else at the start
    uint16_t options;
    uint32_t paid;
    int32_t result;
};

void PrintTo(const RestingCoinCase& c, std::ostream* out) { *out << c.name; }

class RestingCoinTest : public WorkerTest, public ::testing::WithParamInterface<RestingCoinCase> {};

// OPT_COIN_AT_START decides both cases, the first switch-on and the restart after a pause: with it
// the resting coin is paid when it leaves, without it its leaving is a sensor fault. At a restart
// the coin that forced the pause is already paid, so the fault case there expects 1 and not 0.
TEST_P(RestingCoinTest, CoinOnTheSensorWhenTheMotorStarts) {
    const RestingCoinCase& c = GetParam();
    config.options = c.options;
    uint32_t count = 1;
    if (c.atRestart) {
        config.cycleTime = 0;  // every counted coin forces a pause
        config.pauseTime = 20;
        count = 2;
        StartRunning(count);
        Coin(20, 1);
        ASSERT_EQ(worker->State(), WorkerState::Pause);
        // Set while the motor is off, so the sensor is already made when the motor restarts and
        // the worker sees no arrival with the motor running.
        board.made = true;
        PassUntil(WorkerState::Run);
        Passes(10);
        // The Run state alone is not enough here, because a worker can be in Run with the motor
        // still off while it waits for the restart delay.
        ASSERT_TRUE(worker->MotorIsOn());
    } else {
        board.made = true;
        Start(count);
        Passes(10);
    }
    board.made = false;
    RunToEnd();
    EXPECT_EQ(Paid(), c.paid);
    EXPECT_EQ(Result(), c.result);
    EXPECT_EQ(Occurrences("Failure = 18\n"), c.result == RESULT_FAILED ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestingCoinTest,
                         ::testing::Values(RestingCoinCase{"AtStartCounts", false, OPT_COIN_AT_START, 1, RESULT_DONE},
                                           RestingCoinCase{"AtStartIsAFault", false, 0, 0, RESULT_FAILED},
                                           RestingCoinCase{"AtRestartCounts", true, OPT_COIN_AT_START, 2, RESULT_DONE},
                                           RestingCoinCase{"AtRestartIsAFault", true, 0, 1, RESULT_FAILED}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop ends as RESULT_FAILED with failure number 0, which tells it from a sensor fault with the
// same result. The coin paid before the stop stays counted, so 5 requested leaves 4 remaining.
TEST_F(WorkerTest, StopRequestEndsTheRunAtTheNextPass) {
    config.emptyTimeout = kNever;
    StartRunning(5);
    Coin();
    device.stopRequest = 1;
    Passes(1);
    EXPECT_EQ(worker->State(), WorkerState::MotorOff);
    RunToEnd();
    // The round brackets matter: they build a vector from the range between the two iterators.
    // Braces would make a vector that holds the iterators themselves.
    EXPECT_EQ(std::vector(board.journal.end() - 3, board.journal.end()),
              (std::vector<std::string>{"OFF 7\n", "motor off 7", "Failure = 00\n"}));
    EXPECT_EQ(Result(), RESULT_FAILED);
    EXPECT_EQ(device.status.remaining, 4u);
}

// The request is set right after the pause begins, and 20 of its 50 ms pass without a reaction. It
// takes effect once the pause is over, and then instead of the restart, so the motor is switched
// on just once in the whole run.
TEST_F(WorkerTest, StopRequestDuringAPauseWaitsForItsEnd) {
    config.cycleTime = 0;
    config.pauseTime = 50;
    config.emptyTimeout = kNever;
    StartRunning(5);
    Coin(20, 1);
    ASSERT_EQ(worker->State(), WorkerState::Pause);
    device.stopRequest = 1;
    Passes(20);
    EXPECT_EQ(worker->State(), WorkerState::Pause);
    RunToEnd();
    EXPECT_LT(Index("PAUSE FINISHED\n"), Index("OFF 7\n"));
    EXPECT_EQ(Occurrences("motor on 7"), 1) << "no restart once stopped";
    EXPECT_EQ(Result(), RESULT_FAILED);
    EXPECT_EQ(board.journal.back(), "Failure = 00\n");
}

class NoRunLeftTest : public WorkerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(NoRunLeftTest, FirstCoinPausesUnlessCyclingIsOff) {
    bool noCycle = GetParam();
    config.cycleTime = 500;
    config.pauseTime = 10;
    config.options = noCycle ? OPT_NO_CYCLE : 0;
    // The motor goes on at the second pass, tick board.now + 1. With the mark on that same tick no
    // rest is credited, and runLeft is 500 - (500 - 0) = 0.
    device.dutyTime = 500;                // the previous run used the whole cycle just now
    device.dutyMarkTick = board.now + 1;  // no rest before the switch-on
    StartRunning(3);
    EXPECT_EQ(device.runLeft, 0u);
    uint64_t left = Coin(20, 1);
    if (noCycle) {
        EXPECT_TRUE(worker->MotorIsOn());
        EXPECT_EQ(worker->State(), WorkerState::Run);
    } else {
        EXPECT_EQ(worker->State(), WorkerState::Pause);
        EXPECT_EQ(LastMotorEvent(), "motor off 7");
        // The message names the tick of the pass that counted the coin, so counting and switching
        // off happen in one pass. Its second number is the 0 ms of runLeft, not the cycleTime of
        // 500.
        EXPECT_EQ(Index("**CYCLE TIME - OFF [" + std::to_string(left) + "][0]\n"), Index("motor off 7") + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(NoCycle, NoRunLeftTest, ::testing::Bool());

// The coin leaves exactly 30 ms after the switch-on, so the cycle is used up in the pass that pays
// the last coin. The pause comes first even though nothing is left to pay, and the normal finish
// then switches the motor off a second time. The result is still done.
TEST_F(WorkerTest, LastCoinThatUsesUpTheCycleServesThePauseBeforeFinishing) {
    config.cycleTime = 30;
    uint64_t on = board.now + 1;  // the motor goes on at the second pass
    StartRunning(1);
    board.made = true;
    while (board.now < on + 30) Passes(1);
    board.made = false;
    Passes(1);
    RunToEnd();
    std::vector<std::string> tail(board.journal.end() - 5, board.journal.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"motor off 7", "**CYCLE TIME - OFF [" + std::to_string(on + 30) + "][30]\n",
                                              "PAUSE FINISHED\n", "OFF 7\n", "motor off 7"}));
    EXPECT_EQ(Result(), RESULT_DONE);
}

// Both times run from the switch-off and not one after the other. With the motor off at tick L,
// the pause of 10 ms is over by about L+10, but the motor stays off through L+39 and goes on at
// L+40, not at L+50. In between the worker is in Run with the motor off.
TEST_F(WorkerTest, RestartAfterAPauseWaitsForPauseAndRestartDelayWithoutMessage) {
    config.cycleTime = 0;
    config.pauseTime = 10;
    config.restartDelay = 40;
    config.emptyTimeout = kNever;
    StartRunning(2);
    uint64_t off = Coin(20, 1);
    PassUntil(WorkerState::Run);
    EXPECT_LE(board.now, off + 12) << "the pause ends after pauseTime";
    EXPECT_FALSE(worker->MotorIsOn());
    while (board.now < off + 40) Passes(1);
    EXPECT_FALSE(worker->MotorIsOn());
    Passes(1);
    EXPECT_TRUE(worker->MotorIsOn()) << "restartDelay counts from the switch-off";
    EXPECT_EQ(Occurrences("motor on 7"), 2);
    EXPECT_EQ(Occurrences("ON 7\n"), 1);
}

// The empty timer keeps running from the last coin while the motor rests. With both times at 1000
// ms it has run out when the pause ends, so EMPTY follows at once and the motor is not started
// again. A pauseTime has to stay below emptyTimeout for a paused run to go on.
TEST_F(WorkerTest, PauseNotShorterThanEmptyTimeoutEndsEmpty) {
    config.cycleTime = 0;
    config.pauseTime = 1000;
    config.emptyTimeout = 1000;
    StartRunning(2);
    Coin(20, 1);
    RunToEnd();
    EXPECT_EQ(Index("EMPTY\n"), Index("PAUSE FINISHED\n") + 1);
    EXPECT_EQ(Occurrences("motor on 7"), 1);
    EXPECT_EQ(Result(), RESULT_EMPTY);
}

// Storing a new configuration in the middle of a run changes part of its behaviour. The sensor
// code and options stay as they were at the start, so the 2 ms coin is still too short and code 12
// is still read. The motor output is looked up at each switch, so the switch-off goes to 9.
TEST_F(WorkerTest, MotorOutputIsReadAtEachUseTheSensorSettingsOnce) {
    config.emptyTimeout = kNever;
    StartRunning(2);
    PayoutConfig changed = config;
    changed.motorOutput = 9;
    changed.exitSwitch = 3;
    changed.options = OPT_ANY_EDGE;
    device.config.Store(changed);
    Coin(2, 30);  // too quick without the original options
    EXPECT_EQ(Paid(), 0u);
    EXPECT_EQ(board.lastSwitchCode, 12);
    device.stopRequest = 1;
    RunToEnd();
    EXPECT_EQ(Index("OFF 9\n") + 1, Index("motor off 9"));
}

// Worked through from T: motor on at T+1, coin counted at T+60, motor off one pass later at T+61,
// so dutyTime is 60. The second run switches on 20 ms after that, the rest takes 20 off, and
// runLeft is 100 - (60 - 20) = 60.
TEST_F(WorkerTest, DutyCarriesToTheNextPayoutAndRestWinsItBack) {
    config.cycleTime = 100;
    config.emptyTimeout = kNever;
    uint64_t on = board.now + 1;
    StartRunning(1);
    uint64_t off = Coin(50, 0);
    RunToEnd();
    uint64_t onTime = off + 1 - on;  // switched off one pass after the count
    EXPECT_EQ(device.dutyTime, onTime);
    board.now = device.switchTick + 19;  // the motor goes on again 20 ms after it went off
    StartRunning(1);
    EXPECT_EQ(device.runLeft, 100 - (onTime - 20));
}

// The motor is on from the switch-on until the coin leaves 30 ms later. The pause of 100 ms, the
// second switch-off and the settle must add nothing, and the rest is not yet deducted when the run
// ends.
TEST_F(WorkerTest, PauseIsRestNotRunningTime) {
    config.cycleTime = 30;
    config.pauseTime = 100;
    uint64_t on = board.now + 1;
    StartRunning(1);
    board.made = true;
    while (board.now < on + 30) Passes(1);
    board.made = false;
    RunToEnd();
    EXPECT_EQ(device.dutyTime, 30u);
}

class ProcessExitTest : public WorkerTest, public ::testing::WithParamInterface<WorkerState> {
protected:
    // Brings the worker into the state under test; true if it has the motor on or paused.
    bool Reach(WorkerState state) {
        // No pass has run, so the motor was never switched on and the exit must not write a
        // switch-off to the journal.
        if (state == WorkerState::Start) {
            Start(3);
            return false;
        }
        if (state == WorkerState::Pause) {
            config.cycleTime = 0;
            // Long enough that the pause cannot end by itself before the test sets processExit.
            config.pauseTime = 100'000;
        }
        StartRunning(3);
        if (state == WorkerState::Pause) Coin(20, 1);
        // An ASSERT would not compile here, since it returns without a value and this function
        // returns bool.
        EXPECT_EQ(worker->State(), state);
        return true;
    }
};

TEST_P(ProcessExitTest, EndsAtTheNextPassWithTheMotorOff) {
    bool motorSwitched = Reach(GetParam());
    // The pause has already put one "motor off 7" into the journal. Counting from here on leaves
    // just the switch-off made by the exit, which is expected even if the motor was resting.
    std::size_t before = board.journal.size();
    processExit = true;
    EXPECT_FALSE(worker->Pass());
    EXPECT_EQ(device.status.inProgress, 0);
    EXPECT_EQ(Result(), RESULT_FAILED);
    EXPECT_EQ(board.journal.back(), "Failure = 00\n");
    long offs = std::count(board.journal.begin() + static_cast<std::ptrdiff_t>(before), board.journal.end(),
                           "motor off 7");
    EXPECT_EQ(offs, motorSwitched ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(From, ProcessExitTest,
                         ::testing::Values(WorkerState::Start, WorkerState::Run, WorkerState::Pause),
                         [](const auto& info) {
                             return std::string(info.param == WorkerState::Start ? "Start"
                                                : info.param == WorkerState::Run ? "Run"
                                                                                 : "Pause");
                         });

// The system may end a worker's thread anywhere in a pass, even between
// switching the motor on and recording it: the exit's finish still switches
// the motor off and releases the claim.
TEST_F(WorkerTest, FinishAfterAnEndedThreadSwitchesTheMotorOffFromAnyPoint) {
    Start(3);
    worker->Pass();
    ASSERT_EQ(worker->State(), WorkerState::MotorOn);
    // Goes straight to the board, so the output is on while the worker's state still says MotorOn.
    // The finish therefore cannot rely on the worker's own record of the motor.
    board.OutputOn(7);  // the cut pass's switch, without its bookkeeping
    worker->FinishAfterThreadEnded();
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
    EXPECT_EQ(worker->State(), WorkerState::Ended);
    EXPECT_EQ(device.status.inProgress, 0);
    EXPECT_EQ(Result(), RESULT_FAILED);

    // The finish may be called again after the run has ended: it must add no message and must not
    // switch the output again.
    std::size_t before = board.journal.size();
    worker->FinishAfterThreadEnded();
    EXPECT_EQ(board.journal.size(), before) << "an ended run is left as it is";
}

// ---- the settle after the switch-off ----------------------------------------

struct SettleCase {
    const char* name;
    // Both steps take the fixture by reference and run inside the test body. A step that changes
    // config, as CoinAfterEmptyKeepsTheResult does, has to do so before its StartRunning.
    std::function<void(WorkerTest&)> endRun;    // runs until the motor goes off
    std::function<void(WorkerTest&)> afterOff;  // the sensor meanwhile
    uint32_t paid, remaining;
    int32_t result;
};

void PrintTo(const SettleCase& c, std::ostream* out) { *out << c.name; }

class SettleTest : public WorkerTest, public ::testing::WithParamInterface<SettleCase> {};

// Whichever way a run ends, a coin that leaves after the switch-off is paid,
// the result is the ending's, and the run ends only once the sensor has kept
// its level for the settle time (maxMadeTime, 200 ms here).
TEST_P(SettleTest, CoinsThatCoastOutAreCountedBeforeTheEnd) {
    GetParam().endRun(*this);
    PassUntil(WorkerState::Settle);
    ASSERT_EQ(worker->State(), WorkerState::Settle);
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
    EXPECT_EQ(device.status.inProgress, 1) << "the count is not final yet";
    GetParam().afterOff(*this);
    // The quiet time starts at the switch-off or at the last sensor change, whichever is later.
    // With that tick as Q and a settle of 200 ms, the settle's last pass is at Q+200 and the
    // finish at Q+201, after which the clock stands at Q+202.
    uint64_t quietSince = std::max(device.switchTick, board.changeTick);
    PassUntil(WorkerState::Ended);
    // The settle's last pass, at the settle time, leaves for the finish, the pass after it.
    EXPECT_EQ(board.now - 2, quietSince + config.maxMadeTime) << "ends one settle time after the last change";
    EXPECT_EQ(Paid(), GetParam().paid);
    EXPECT_EQ(device.status.remaining, GetParam().remaining);
    EXPECT_EQ(Result(), GetParam().result);
    EXPECT_EQ(device.status.inProgress, 0);
    EXPECT_EQ(Occurrences("motor on 7"), 1) << "the motor stays off";
}

// The wait counts from the first Settle state that PassUntil saw. It must stay below the settle
// time, or the run ends before the coin comes: 150 ms is still inside the 200, and the coin's
// changes then start the quiet time again.
void CoinAfter(WorkerTest& t, int offMs, int madeMs = 20) {
    t.Passes(offMs);
    t.Coin(madeMs, 1);
}

// Paid may pass the request but remaining stops at 0: a third coin after a request for 2 gives 3
// and 0. Coins that leave after a stop or an empty end change the counts but not the result. A
// coin that stays on the sensor is not counted, and the run still ends.
INSTANTIATE_TEST_SUITE_P(
    Endings, SettleTest,
    ::testing::Values(
        SettleCase{"NoCoinAfterTheLast",
                   [](WorkerTest& t) {
                       t.StartRunning(1);
                       t.Coin();
                   },
                   [](WorkerTest&) {}, 1, 0, RESULT_DONE},
        SettleCase{"CoinAfterTheLastIsPaidBeyondTheRequest",
                   [](WorkerTest& t) {
                       t.StartRunning(2);
                       t.Coin();
                       t.Coin(20, 1);
                   },
                   [](WorkerTest& t) { CoinAfter(t, 10); }, 3, 0, RESULT_DONE},
        SettleCase{"CoinOnTheSensorAtAStop",
                   [](WorkerTest& t) {
                       t.StartRunning(5);
                       t.Coin();
                       t.board.made = true;
                       t.Passes(10);
                       t.device.stopRequest = 1;
                   },
                   [](WorkerTest& t) {
                       t.Passes(15);
                       t.board.made = false;
                       t.Passes(1);
                   },
                   2, 3, RESULT_FAILED},
        SettleCase{"CoinAfterAStopComesLate",
                   [](WorkerTest& t) {
                       t.StartRunning(5);
                       t.device.stopRequest = 1;
                   },
                   [](WorkerTest& t) { CoinAfter(t, 150); }, 1, 4, RESULT_FAILED},
        SettleCase{"CoinAfterEmptyKeepsTheResult",
                   [](WorkerTest& t) {
                       t.config.emptyTimeout = 100;
                       t.StartRunning(3);
                   },
                   [](WorkerTest& t) { CoinAfter(t, 5); }, 1, 2, RESULT_EMPTY},
        SettleCase{"JamAtTheSensorCountsNoCoin",
                   [](WorkerTest& t) {
                       t.StartRunning(5);
                       t.board.made = true;
                       t.Passes(10);
                       t.device.stopRequest = 1;
                   },
                   [](WorkerTest&) {}, 0, 5, RESULT_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkerTest, StopEndsWithFailureZeroAfterTheSettle) {
    StartRunning(5);
    device.stopRequest = 1;
    RunToEnd();
    EXPECT_EQ(board.journal.back(), "Failure = 00\n");
}

// A process exit does not wait: nothing can read the devices after it. The
// coins that the sensor's counters show by then are counted.
TEST_F(WorkerTest, ProcessExitDuringTheSettleCountsWhatTheCountersShowAndEndsAtOnce) {
    StartRunning(5);
    device.stopRequest = 1;
    PassUntil(WorkerState::Settle);
    ASSERT_EQ(worker->State(), WorkerState::Settle);
    // The counters show a coin while the level stays open, so the last pass has to look at the
    // counts and not just at the level. That same pass counts the coin and returns false, without
    // waiting out the settle.
    board.PassUnseen(1);
    processExit = true;
    EXPECT_FALSE(worker->Pass());
    EXPECT_EQ(Paid(), 1u);
    EXPECT_EQ(device.status.remaining, 4u);
    EXPECT_EQ(Result(), RESULT_FAILED);
    EXPECT_EQ(device.status.inProgress, 0);
}

// Between 0 and 1000 the value is used as it is. The cap matters for a maxMadeTime that means
// never: without it the settle would not end and the payout would stay in progress.
TEST_F(WorkerTest, SettleTimeIsMaxMadeTimeHeldToASecond) {
    EXPECT_EQ(payout::SettleTime(0), 0u);
    EXPECT_EQ(payout::SettleTime(300), 300u);
    EXPECT_EQ(payout::SettleTime(1000), 1000u);
    EXPECT_EQ(payout::SettleTime(kNever), 1000u);
}

// ---- coins the worker did not see ----------------------------------------

struct UnseenCase {
    const char* name;
    bool madeBefore;       // a coin at the sensor, seen arriving, at the last reading
    uint32_t unseen;       // complete pulses the counters show between two readings
    bool madeAfter;        // the level at the next reading
    // Follows the departures, not the arrivals. A coin already at the sensor plus two complete
    // pulses, open at the end, makes 3. No coin before, two pulses and one still at the sensor
    // makes 2, and the third is added when it leaves.
    uint32_t countedThen;  // coins counted by that reading's pass
};

void PrintTo(const UnseenCase& c, std::ostream* out) { *out << c.name; }

class UnseenCoinTest : public WorkerTest, public ::testing::WithParamInterface<UnseenCase> {};

// Whatever the level did between two readings, every coin that left is
// counted once, and a coin now at the sensor counts when it leaves.
TEST_P(UnseenCoinTest, CoinsThatCameAndWentBetweenTwoReadingsAreCounted) {
    const UnseenCase& c = GetParam();
    config.emptyTimeout = kNever;
    StartRunning(20);
    if (c.madeBefore) {
        board.made = true;
        Passes(20);
        ASSERT_EQ(Paid(), 0u);
    }
    board.PassUnseen(c.unseen);
    board.made = c.madeAfter;
    Passes(1);
    EXPECT_EQ(Paid(), c.countedThen);
    EXPECT_EQ(worker->Failure(), 0);
    Passes(20);
    board.made = false;
    Passes(20);
    EXPECT_EQ(Paid(), c.countedThen + (c.madeAfter ? 1 : 0)) << "the coin at the sensor counts when it leaves";
    EXPECT_EQ(device.status.remaining, 20 - Paid());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnseenCoinTest,
                         ::testing::Values(UnseenCase{"ThreeWhileOpen", false, 3, false, 3},
                                           UnseenCase{"TwoThenOneArriving", false, 2, true, 2},
                                           UnseenCase{"SeenOneLeftAndOneArrived", true, 1, true, 1},
                                           UnseenCase{"SeenOneLeftAndTwoMoreWent", true, 2, false, 3},
                                           UnseenCase{"SeenOneLeftAsUsual", true, 0, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// One pass can count more coins than are still requested. Paid takes all 4, while remaining stops
// at 0 instead of wrapping round below it, and the motor goes off as after a normal last coin.
TEST_F(WorkerTest, UnseenCoinsBeyondTheRequestAreCountedAndTheMotorStops) {
    config.emptyTimeout = kNever;
    StartRunning(2);
    board.PassUnseen(4);
    Passes(1);
    EXPECT_EQ(Paid(), 4u) << "every coin that left";
    EXPECT_EQ(device.status.remaining, 0u);
    EXPECT_EQ(worker->State(), WorkerState::MotorOff);
    RunToEnd();
    EXPECT_EQ(Result(), RESULT_DONE);
    EXPECT_EQ(LastMotorEvent(), "motor off 7");
}

// An unseen departure of a coin that was never seen to arrive is a sensor
// fault, as a seen one is.
TEST_F(WorkerTest, UnseenDepartureOfACoinNeverSeenToArriveIsASensorFault) {
    config.emptyTimeout = kNever;
    board.made = true;  // resting on the sensor, without OPT_COIN_AT_START
    Start(5);
    Passes(10);
    // Two departures fall between the readings: first the resting coin, then the one that came and
    // went after it. The first causes the fault and is not paid, the second is paid, so the count
    // is 1 and not 0 or 2.
    board.PassUnseen(1);
    board.made = false;
    Passes(1);
    EXPECT_EQ(worker->Failure(), payout::kFailSensor);
    EXPECT_EQ(Paid(), 1u) << "the unseen coin that followed it still counts";
}

// Counts that do not fit the levels (the first count after start-up adds a
// rise to every open input) are no coins: the pass follows the level alone.
TEST_F(WorkerTest, CountsThatDoNotFitTheLevelsCountNoCoin) {
    config.emptyTimeout = kNever;
    StartRunning(5);
    // The level is open before and after, so a real coin would add one arrival and one departure.
    // A departure alone, or the three arrivals alone further down, cannot come from coins. The
    // normal coin at the end shows that counting goes on from the new totals.
    board.openEdges += 1;
    Passes(1);
    board.madeEdges += 3;
    Passes(1);
    EXPECT_EQ(Paid(), 0u);
    EXPECT_EQ(worker->Failure(), 0);
    Coin();
    EXPECT_EQ(Paid(), 1u);
}

// A latched reading can say made for a closure the input has already left:
// the coin counts once, and the next pass comes at once to see the level.
TEST_F(WorkerTest, LatchedClosureBetweenReadingsCountsOnce) {
    config.exitSwitch = 0x4000 | 12;
    config.emptyTimeout = kNever;
    StartRunning(5);
    board.PassUnseen(1);
    board.latchedMade = true;
    Passes(1);
    EXPECT_EQ(Paid(), 1u);
    Passes(30);
    EXPECT_EQ(Paid(), 1u);

    board.made = true;
    Passes(20);
    board.ChangeAt(false, board.now);
    board.latchedMade = true;  // the latch still holds the closure
    // Called directly and not through Passes, so the clock stands still and NextPassDue is read
    // right after the pass that got the latched level. The 0 asks for another pass at once, and
    // the coin is paid in that one.
    worker->Pass();
    EXPECT_EQ(Paid(), 1u);
    EXPECT_EQ(worker->NextPassDue(), 0u) << "the next reading gives the input's own level";
    Passes(1);
    EXPECT_EQ(Paid(), 2u);
}

// The time checks measure a change from when it reached the input image: a
// worker that gets to a coin's arrival late still sees a coin of 20 ms.
TEST_F(WorkerTest, ChangesAreTimedByWhenTheyCameNotWhenThePassSawThem) {
    config.minLevelTime = 5;
    config.emptyTimeout = kNever;
    StartRunning(5);
    uint64_t arrived = board.now;
    board.now += 18;  // the worker ran again only now
    board.ChangeAt(true, arrived);
    Passes(1);
    board.now = arrived + 20;
    board.ChangeAt(false, board.now);
    Passes(1);
    EXPECT_EQ(Paid(), 1u) << "made for 20 ms, though seen for 2";
}

// ---- waiting between passes -------------------------------------------------

struct DueCase {
    const char* name;
    std::function<void(WorkerTest&)> setUp;  // leaves the worker after a pass that changed nothing
    std::function<uint64_t(const WorkerTest&)> due;
};

void PrintTo(const DueCase& c, std::ostream* out) { *out << c.name; }

class NextPassDueTest : public WorkerTest, public ::testing::WithParamInterface<DueCase> {};

// The due time is an absolute tick. UINT64_MAX means that no time limit is pending, and 0 that the
// next pass should follow without a wait. A due time that is too late would let a limit run out
// unnoticed, since the worker may sleep until then.
TEST_P(NextPassDueTest, IsTheEarliestLimitThatTheStateTests) {
    GetParam().setUp(*this);
    worker->Pass();
    EXPECT_EQ(worker->NextPassDue(), GetParam().due(*this));
}

// The open sensor's limit has a -1 because the empty timer starts one tick before the switch-on.
// With the motor on at S and a coin arriving at S+9, the jam limit at S+209 comes before the empty
// limit at S+999, so the jam decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextPassDueTest,
    ::testing::Values(
        DueCase{"OpenSensorWaitsForTheEmptyTimeout", [](WorkerTest& t) { t.StartRunning(3); },
                [](const WorkerTest& t) { return t.device.switchTick + t.config.emptyTimeout - 1; }},
        DueCase{"MadeSensorWaitsForAJamFirst",
                [](WorkerTest& t) {
                    t.StartRunning(3);
                    t.board.made = true;
                    t.Passes(1);
                },
                [](const WorkerTest& t) { return t.board.changeTick + t.config.maxMadeTime; }},
        DueCase{"NoEmptyTimeoutWaitsForAWakeOnly",
                [](WorkerTest& t) {
                    t.config.emptyTimeout = kNever;
                    t.StartRunning(3);
                },
                [](const WorkerTest&) { return UINT64_MAX; }},
        DueCase{"PauseWaitsForItsEnd",
                [](WorkerTest& t) {
                    t.config.cycleTime = 0;
                    t.config.pauseTime = 300;
                    t.StartRunning(3);
                    t.Coin(20, 1);
                    t.Passes(2);
                },
                [](const WorkerTest& t) { return t.device.switchTick + 300; }},
        DueCase{"RestAfterAPauseWaitsForTheRestartDelay",
                [](WorkerTest& t) {
                    t.config.cycleTime = 0;
                    t.config.pauseTime = 10;
                    t.config.restartDelay = 200;
                    t.StartRunning(3);
                    t.Coin(20, 1);
                    t.PassUntil(WorkerState::Run);
                    t.Passes(1);
                },
                [](const WorkerTest& t) { return t.device.switchTick + 200; }},
        DueCase{"SettleWaitsForTheSensorToBeQuiet",
                [](WorkerTest& t) {
                    t.StartRunning(1);
                    t.Coin(20, 1);
                    t.PassUntil(WorkerState::Settle);
                    t.Passes(1);
                },
                [](const WorkerTest& t) { return t.device.switchTick + t.config.maxMadeTime; }},
        DueCase{"APassThatChangedSomethingIsFollowedAtOnce", [](WorkerTest& t) { t.Start(3); },
                [](const WorkerTest&) { return uint64_t{0}; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct ElapsedCase {
    uint64_t now, start, limit;
    bool elapsed;
};

void PrintTo(const ElapsedCase& c, std::ostream* out) {
    *out << "now " << c.now << " start " << c.start << " limit " << c.limit;
}

class TimeElapsedTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(TimeElapsedTest, RunsOutWhenTheElapsedTimeEqualsTheLimit) {
    const ElapsedCase& c = GetParam();
    EXPECT_EQ(payout::TimeElapsed(c.now, c.start, c.limit), c.elapsed);
}

TEST_P(TimeElapsedTest, ElapsesAtIsTheFirstTickFromNowOnThatHasRunOut) {
    const ElapsedCase& c = GetParam();
    uint64_t at = payout::ElapsesAt(c.now, c.start, c.limit);
    // UINT64_MAX stands for "never" but is also a real tick. The second condition tells them
    // apart: with start 500 and a limit of UINT64_MAX the time has not run out even there, while
    // with start 0 it has, and the checks below apply.
    if (at == UINT64_MAX && !payout::TimeElapsed(UINT64_MAX, c.start, c.limit)) return;  // never
    EXPECT_TRUE(payout::TimeElapsed(at, c.start, c.limit));
    EXPECT_GE(at, c.now);
    // The tick before must not have run out, which makes the result the earliest one. For now 149,
    // start 100 and limit 50 it is 150, and 149 is still too early.
    if (at > c.now) EXPECT_FALSE(payout::TimeElapsed(at - 1, c.start, c.limit));
    EXPECT_EQ(at == c.now, c.elapsed);
}

// In the two cases with now below start, the elapsed time is the 10 ticks from start up to
// UINT64_MAX plus the 5 of now, 15 in all. Plain unsigned subtraction would give 16 and turn the
// limit of 16 from false to true.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeElapsedTest,
    ::testing::Values(ElapsedCase{100, 100, 0, true}, ElapsedCase{149, 100, 50, false}, ElapsedCase{150, 100, 50, true},
                      // the counter went back: start counts from 0, now moves on
                      ElapsedCase{5, UINT64_MAX - 10, 15, true}, ElapsedCase{5, UINT64_MAX - 10, 16, false},
                      // a limit meant as "never" does not wrap round
                      ElapsedCase{1000, 500, UINT64_MAX, false}, ElapsedCase{UINT64_MAX, 0, UINT64_MAX, true}));

}  // namespace
}  // namespace vorn::test
