// The meter thread's cycles, stepped by hand through its sleeps, against the
// recording driver.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "library/library.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "meters/meter_pulsing.h"
#include "meters/meter_thread.h"
#include "outputs/port_writer.h"
#include "platform/platform.h"
#include "tests/meters/sleep_gate.h"
#include "tests/support/test_seams.h"
#include "tests/support/library_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

std::atomic<int> threadStarts{0};

std::thread CountingStarter(void (*body)(void*)) {
    ++threadStarts;
    return std::thread(body, nullptr);
}

// Throws what the std::thread constructor throws when the system cannot start another thread.
std::thread FailingStarter(void (*)(void*)) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

class MeterCycleTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        test::SetMeterCycleSleep(SleepGate::Sleep);
        test::SetMeterThreadStarter(CountingStarter);
    }
    void TearDown() override {
        Gate().RunFree();
        LibraryTest::TearDown();
        test::SetMeterCycleSleep(nullptr);
        test::SetMeterThreadStarter(nullptr);
    }

    SleepGate& Gate() { return SleepGate::Instance(); }

    void Configure(int meter, uint16_t output, uint16_t unitsPerPulse) {
        const MeterEntry entry{output, unitsPerPulse};
        MeterSet(meter, &entry);
    }
    // Outputs are numbered from 1, so output 5 is bit 4. The shift binds tighter than the &.
    bool On(int output) { return outputs::LogicalOutputWord() >> (output - 1) & 1; }
    uint32_t Pending(int meter) { return State().meterPending[meter].load(); }

    // One pulse-on phase followed by its pulse-off phase, looked at from both.
    void ExpectPulse(int output, uint32_t pendingAfter, int meter = 0) {
        // The units are taken from the pending count when the pulse starts, so the count is
        // already lower during the on phase. The last Release lets the thread go on to its next
        // cycle, which is why calls can follow one another directly.
        ASSERT_EQ(Gate().AwaitSleep(), 80u) << "pulse on";
        EXPECT_TRUE(On(output));
        EXPECT_EQ(State().meterPulseActive[meter].load(), 1);
        EXPECT_EQ(Pending(meter), pendingAfter);
        Gate().Release();
        ASSERT_EQ(Gate().AwaitSleep(), 80u) << "pulse off";
        EXPECT_FALSE(On(output));
        EXPECT_EQ(State().meterPulseActive[meter].load(), 0);
        Gate().Release();
    }

    void AwaitThreadEnd() {
        ASSERT_TRUE(WaitUntil([&] { return State().meterThreadRunning.load() == 0; }, 10s))
            << "the meter thread did not end";
    }

    // Writes that switched `output` on, as the driver saw them.
    int SwitchOns(int output) {
        // Counts changes from off to on, not writes: a write for another output of the same port
        // repeats this output's bit and must not count again. Output 9, for example, is port 1,
        // bit 0x01. The output is taken to be off before the first write.
        int ons = 0;
        uint8_t last = 0;
        const int port = (output - 1) / 8;
        const uint8_t bit = uint8_t(1u << (output - 1) % 8);
        for (auto& r : Driver().RequestsOf(CTL_PORT)) {
            PortRequest p = r.Port();
            if (p.select != PORT_SELECT_OUTPUT(port)) continue;
            if ((p.data & bit) && !(last & bit)) ++ons;
            last = p.data;
        }
        return ons;
    }
};

// A console line shows the units still pending and the output, then X for on or a dot for off.
// Three pulses make six sleeps.
TEST_F(MeterCycleTest, ThreeUnitsGiveThreeWholePulsesThenTheThreadEnds) {
    Configure(0, 5, 1);
    ConsoleCapture console;
    MeterAdd(0, 3);
    ExpectPulse(5, 2);
    ExpectPulse(5, 1);
    ExpectPulse(5, 0);
    AwaitThreadEnd();
    EXPECT_EQ(Gate().Sleeps().size(), 6u) << "the pass that finds nothing due ends without a sleep";
    EXPECT_EQ(console.Text(), "[2 - 5 ]X\n[2 - 5 ].\n[1 - 5 ]X\n[1 - 5 ].\n[0 - 5 ]X\n[0 - 5 ].\n");
    EXPECT_EQ(SwitchOns(5), 3);
    EXPECT_EQ(threadStarts, 1);
}

struct Addition {
    int32_t meter;
    uint32_t units;
    // When this is set, the units value is not used.
    bool inc = false;  // MeterInc(meter) instead of MeterAdd
};

struct ArithmeticCase {
    const char* name;
    uint16_t unitsPerPulse;  // of meter 3, on output 9
    std::vector<Addition> additions;
    int expectedPulses;
    uint32_t expectedPending;
};

void PrintTo(const ArithmeticCase& c, std::ostream* out) { *out << c.name; }

class MeterArithmeticTest : public MeterCycleTest, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(MeterArithmeticTest, PulsesWholeStepsAndKeepsTheRemainder) {
    const ArithmeticCase& c = GetParam();
    Configure(3, 9, c.unitsPerPulse);
    Gate().RunFree();
    // Each addition runs to its end before the next, so a remainder must survive in the shared
    // state from one meter thread to another.
    for (const Addition& a : c.additions) {
        a.inc ? MeterInc(a.meter) : MeterAdd(a.meter, a.units);
        AwaitThreadEnd();
    }
    EXPECT_EQ(SwitchOns(9), c.expectedPulses);
    EXPECT_EQ(Pending(3), c.expectedPending);
    EXPECT_FALSE(On(9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeterArithmeticTest,
    ::testing::Values(ArithmeticCase{"stepOfTenKeepsTheRemainder", 10, {{3, 25}}, 2, 5},
                      ArithmeticCase{"remainderMadeUpLater", 10, {{3, 25}, {3, 5}}, 3, 0},
                      ArithmeticCase{"meterNumberTakesItsLow16Bits", 1, {{3 + 65536, 2}}, 2, 0},
                      ArithmeticCase{"incAddsOne", 2, {{3, 0, true}, {3 + 65536, 0, true}, {3, 0, true}}, 1, 1},
                      ArithmeticCase{"noStepKeepsEveryUnit", 0, {{3, 4}}, 0, 4},
                      ArithmeticCase{"additionsWrap", 0, {{3, 0xFFFFFFFFu}, {3, 3}}, 0, 2},
                      ArithmeticCase{"meter32AddsNothing", 1, {{32, 5}, {35, 5}}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Meter 4 is added first, yet meter 1 comes first in the output: a pass goes by meter number. Both
// pulses share one sleep per phase, and the second cycle belongs to meter 4 alone.
TEST_F(MeterCycleTest, DueMetersPulseTogetherInMeterOrder) {
    Configure(4, 7, 1);
    Configure(1, 3, 1);
    ConsoleCapture console;
    {
        frame::StateLockGuard hold;  // both additions before the first pass
        MeterAdd(4, 2);
        MeterAdd(1, 1);
    }
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    EXPECT_TRUE(On(3) && On(7));
    Gate().Release();
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    EXPECT_FALSE(On(3) || On(7));
    Gate().RunFree();
    AwaitThreadEnd();
    EXPECT_EQ(console.Text(), "[0 - 3 ]X\n[1 - 7 ]X\n[0 - 3 ].\n[1 - 7 ].\n[0 - 7 ]X\n[0 - 7 ].\n");
}

TEST_F(MeterCycleTest, UnitsAddedWhileRunningJoinTheRunningThread) {
    Configure(0, 5, 1);
    ConsoleCapture console;
    MeterAdd(0, 1);
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    // Added while the pulse is on, so the same pulse shows 0 pending on its X line and 2 on its
    // dot line.
    MeterAdd(0, 2);
    Gate().RunFree();
    AwaitThreadEnd();
    EXPECT_EQ(threadStarts, 1);
    EXPECT_EQ(console.Text(), "[0 - 5 ]X\n[2 - 5 ].\n[1 - 5 ]X\n[1 - 5 ].\n[0 - 5 ]X\n[0 - 5 ].\n");
}

// Setting the entry does not start a thread by itself; an addition does, even one for a meter that
// does not exist. The new thread then looks at every meter and finds the two units kept for meter
// 6.
TEST_F(MeterCycleTest, UnitsOfAMeterWithoutStepWaitForTheNextAddition) {
    MeterAdd(6, 2);
    AwaitThreadEnd();
    EXPECT_EQ(threadStarts, 1);
    EXPECT_TRUE(Gate().Sleeps().empty()) << "nothing due: the thread ends at once";
    EXPECT_EQ(Pending(6), 2u);
    Configure(6, 4, 1);
    MeterAdd(32, 5);  // names no meter, but starts the thread
    ExpectPulse(4, 1, 6);
    ExpectPulse(4, 0, 6);
    AwaitThreadEnd();
    EXPECT_EQ(threadStarts, 2);
    for (int i = 0; i < kMeterCount; ++i) EXPECT_EQ(Pending(i), 0u) << "meter " << i;
}

// An addition can fall just as the thread finds nothing due and ends. Either that thread must
// still see the unit or the addition must start a new one. The occasional yield varies the timing.
TEST_F(MeterCycleTest, AdditionsRacingTheThreadsEndAreNeverStranded) {
    Configure(0, 5, 1);
    Gate().RunFree();
    constexpr int kUnits = 500;
    for (int i = 0; i < kUnits; ++i) {
        MeterInc(0);
        if (i % 3 == 0) std::this_thread::yield();
    }
    AwaitThreadEnd();
    EXPECT_EQ(Pending(0), 0u) << "a unit was left without a thread to pulse it";
    EXPECT_EQ(SwitchOns(5), kUnits);
}

TEST_F(MeterCycleTest, PulseEndsOnTheOutputItStartedOnWhenTheEntryChanges) {
    Configure(0, 5, 1);
    ConsoleCapture console;
    MeterAdd(0, 1);
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    // The entry now names output 9 while output 5 is on. Switching off by the new entry would
    // leave output 5 on.
    Configure(0, 9, 1);
    Gate().Release();
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    EXPECT_EQ(outputs::LogicalOutputWord(), 0u) << "no coil left on";
    Gate().RunFree();
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(9), 0);
    EXPECT_EQ(console.Text(), "[0 - 5 ]X\n[0 - 5 ].\n");
}

TEST_F(MeterCycleTest, FailedThreadStartLetsTheNextAdditionTryAgain) {
    Configure(0, 5, 1);
    test::SetMeterThreadStarter(FailingStarter);
    MeterAdd(0, 1);
    EXPECT_EQ(State().meterThreadRunning.load(), 0);
    EXPECT_EQ(Pending(0), 1u);
    test::SetMeterThreadStarter(CountingStarter);
    Gate().RunFree();
    MeterInc(0);
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(5), 2);
    EXPECT_EQ(Pending(0), 0u);
}

TEST_F(MeterCycleTest, DetachFinishesThePulseInFlightAndLeavesTheRestPending) {
    Configure(0, 5, 1);
    MeterAdd(0, 3);
    ASSERT_EQ(Gate().AwaitSleep(), 80u);
    // Runs on its own thread because the call waits for the meter thread, which is held at the
    // gate until this test releases it.
    std::thread detach(meters::StopThreadForDetach);
    while (!meters::StopRequested()) std::this_thread::yield();
    // Released only once the stop request is visible; otherwise the thread could get through this
    // cycle and start another pulse before seeing it.
    Gate().Release();
    ASSERT_EQ(Gate().AwaitSleep(), 80u) << "the pulse in flight keeps its off time";
    EXPECT_FALSE(On(5));
    Gate().Release();
    detach.join();
    EXPECT_EQ(State().meterThreadRunning.load(), 0);
    EXPECT_EQ(State().meterPulseActive[0].load(), 0);
    EXPECT_EQ(Pending(0), 2u);
    EXPECT_EQ(Gate().Sleeps().size(), 2u);

    // Zero units still start a thread, and the earlier stop must not end it. Its two pulses and
    // the one before the detach make three.
    MeterAdd(1, 0);  // any later addition delivers the rest
    Gate().RunFree();
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(5), 3);
    EXPECT_EQ(Pending(0), 0u);
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The off time after a lost thread's pulse runs from the moment its coil went
// off, a moment before the sleep.
void ExpectRestOfOffTime(std::optional<uint32_t> sleep) {
    ASSERT_TRUE(sleep) << "then its off time";
    EXPECT_GT(*sleep, 40u);
    EXPECT_LE(*sleep, 80u);
}

// A meter thread of another process, as its process was killed: on a thread
// that ends holding its seat (and, with `inPass`, the state lock).
template <typename Work>
void LostMeterThread(Work work, bool inPass = false) {
    std::thread([&] {
        if (inPass) frame::AcquireStateLock();
        frame::StateLockGuard hold;
        frame::ClaimOwnerSeat(frame::OwnerKind::kMeterThread, 0);
        frame::State().meterThreadRunning.store(1);
        work();
    }).join();
}

// The pulse in flight keeps its coil on for its whole on time and the off time
// follows, then this process's meter thread pulses what is left: the meter
// steps once per unit.
TEST_F(MeterCycleTest, LostMeterThreadsPulseIsFinishedAndTheRestPulsedHere) {
    Configure(0, 5, 1);
    State().meterPending[0].store(2);
    LostMeterThread([] { meters::PulseMetersOn(); });
    ASSERT_TRUE(On(5));
    ASSERT_EQ(Pending(0), 1u);
    MeterAdd(0, 0);  // finds the meter thread lost
    auto rest = Gate().AwaitSleep();
    ASSERT_TRUE(rest);
    EXPECT_LE(*rest, 80u) << "the rest of the on time";
    EXPECT_TRUE(On(5));
    Gate().Release();
    ExpectRestOfOffTime(Gate().AwaitSleep());
    EXPECT_FALSE(On(5));
    EXPECT_EQ(State().meterPulseActive[0].load(), 0);
    Gate().Release();
    ExpectPulse(5, 0);
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(5), 2);
    EXPECT_EQ(threadStarts, 1) << "one thread took over, no other started";
}

// Killed inside a pulse-on pass, after the pulse was marked but before its
// count was taken and its coil switched on: the holder that takes the state
// lock over completes the pass, so that unit is pulsed once, not twice.
TEST_F(MeterCycleTest, PulsePassCutByADeathIsCompletedNotRepeated) {
    Configure(0, 5, 1);
    State().meterPending[0].store(3);
    LostMeterThread(
        [] {
            SharedIoState& state = frame::State();
            state.meterPassOpen.store(1);
            state.meterPendingAfterPulse[0].store(2);
            state.meterPulseOutput[0].store(5);
            state.meterPulseActive[0].store(1);
        },
        true);
    ASSERT_FALSE(On(5));
    MeterAdd(0, 0);
    auto rest = Gate().AwaitSleep();
    ASSERT_TRUE(rest);
    EXPECT_GT(*rest, 40u) << "a whole on time from the repair, less what has gone by since";
    EXPECT_LE(*rest, 80u);
    EXPECT_TRUE(On(5));
    EXPECT_EQ(Pending(0), 2u);
    Gate().Release();
    ExpectRestOfOffTime(Gate().AwaitSleep());
    EXPECT_FALSE(On(5));
    Gate().Release();
    ExpectPulse(5, 1);
    ExpectPulse(5, 0);
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(5), 3) << "three units, three pulses";
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// The sleep of the first meter thread to sleep is held, as in a process that
// was stopped, until thawed: that thread renews no lease meanwhile. Every
// other sleep goes to the gate.
class Freezer {
public:
    static Freezer& Instance() {
        static Freezer freezer;
        return freezer;
    }
    static void Sleep(uint32_t ms) {
        if (!Instance().HoldFirst()) SleepGate::Sleep(ms);
    }
    bool AwaitFrozen() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [this] { return frozen_; });
    }
    void Thaw() {
        std::lock_guard lock(mutex_);
        thawed_ = true;
        changed_.notify_all();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        taken_ = frozen_ = thawed_ = false;
    }

private:
    bool HoldFirst() {
        std::unique_lock lock(mutex_);
        if (taken_) return false;
        taken_ = frozen_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return thawed_; });
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false, frozen_ = false, thawed_ = false;
};

class FrozenMeterThreadTest : public MeterCycleTest {
protected:
    void SetUp() override {
        MeterCycleTest::SetUp();
        Freezer::Instance().Reset();
        test::SetMeterCycleSleep(Freezer::Sleep);
        Configure(0, 5, 1);
        MeterAdd(0, 3);
        ASSERT_TRUE(Freezer::Instance().AwaitFrozen()) << "the meter thread never slept";
        frozenSeat_ = MeterThreadSeat();
        ASSERT_NE(frozenSeat_, frame::kNoSeat);
        ASSERT_TRUE(On(5));
    }
    void TearDown() override {
        Freezer::Instance().Thaw();
        MeterCycleTest::TearDown();
    }

    static uint16_t MeterThreadSeat() {
        frame::StateLockGuard hold;
        for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
            if (frame::RecordedKind(seat) == frame::OwnerKind::kMeterThread) return static_cast<uint16_t>(seat);
        }
        return frame::kNoSeat;
    }
    // The frozen thread has let its seat go: it has stepped down.
    bool FrozenThreadLeft() {
        if (!platform::Got(frame::TryTakeSeat(frozenSeat_))) return false;
        frame::LeaveSeat(frozenSeat_);
        return true;
    }
    // Runs `call` on a thread of its own; false when it had not returned
    // within a few seconds (then the sleeps are let go, so that it can).
    template <typename Call>
    bool ReturnsWithoutWaiting(Call call) {
        auto running = std::async(std::launch::async, call);
        if (running.wait_for(5s) == std::future_status::ready) return true;
        Freezer::Instance().Thaw();
        Gate().RunFree();
        running.wait();
        return false;
    }

    uint16_t frozenSeat_ = frame::kNoSeat;
};

// Its lease lapsed long enough for a thread whose process runs (a stopped
// process's at once), the next owner check (an addition, here) carries the
// frozen thread's work on in a thread of this process; the frozen one,
// thawed, ends without a switch, and the flag stays the taker's.
TEST_F(FrozenMeterThreadTest, IsTakenOverAndStepsDownWhenItRunsAgain) {
    ASSERT_TRUE(WaitUntil([this] { return frame::OwnerFrozen(frozenSeat_); }));
    ASSERT_TRUE(ReturnsWithoutWaiting([] { MeterAdd(0, 0); })) << "the addition waited for the frozen thread";
    ExpectRestOfOffTime(Gate().AwaitSleep());
    EXPECT_FALSE(On(5)) << "the taker switched the frozen pulse off";
    EXPECT_EQ(Pending(0), 2u);

    Freezer::Instance().Thaw();
    ASSERT_TRUE(WaitUntil([this] { return FrozenThreadLeft(); })) << "the thawed thread did not step down";
    EXPECT_EQ(State().meterThreadRunning.load(), 1) << "the flag is the taker's";
    EXPECT_EQ(SwitchOns(5), 1) << "the thawed thread switched nothing on";
    EXPECT_EQ(Pending(0), 2u) << "and counted nothing";

    Gate().RunFree();
    AwaitThreadEnd();
    EXPECT_EQ(SwitchOns(5), 3) << "three units, three pulses";
    EXPECT_EQ(Pending(0), 0u);
    EXPECT_FALSE(On(5));
    EXPECT_EQ(threadStarts, 2);
}

// The process exits after another process took its frozen thread over: the
// exit path leaves the coil, the flag and the record to that process.
TEST_F(FrozenMeterThreadTest, ExitAfterATakeoverLeavesEverythingToTheTaker) {
    {
        frame::StateLockGuard hold;  // as the taker of another process does
        frame::DropRecord(frozenSeat_);
    }
    ASSERT_TRUE(ReturnsWithoutWaiting(meters::FinishThreadAfterThreadsEnded)) << "it finished the taker's pulse";
    EXPECT_EQ(State().meterThreadRunning.load(), 1) << "the flag is the taker's";
    EXPECT_TRUE(On(5)) << "the coil is the taker's to switch off";
    EXPECT_EQ(State().meterPulseActive[0].load(), 1);

    Freezer::Instance().Thaw();
    ASSERT_TRUE(WaitUntil([this] { return FrozenThreadLeft(); }));
    EXPECT_EQ(State().meterThreadRunning.load(), 1);
    EXPECT_TRUE(On(5));
    EXPECT_EQ(Pending(0), 2u);
    frame::StateLockGuard hold;  // the other process's thread, as it ends
    meters::PulseMetersOff();
    State().meterThreadRunning.store(0);
}

}  // namespace
}  // namespace vorn::test
