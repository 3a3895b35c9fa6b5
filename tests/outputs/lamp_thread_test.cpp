// The lamp thread itself: started by the outputs' start-up, one per machine,
// stopped with its process and started again by the next start-up.
#include <chrono>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "frame/owners.h"
#include "library/library.h"
#include "libvorn.h"
#include "outputs/blink_generators.h"
#include "outputs/flash_patterns.h"
#include "outputs/lamp_thread.h"
#include "outputs/output_modes.h"
#include "outputs/output_startup.h"
#include "outputs/port_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/lamp_elsewhere.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class LampThreadTest : public LibraryTest {
protected:
    // True once the lamp thread has stepped the generators `steps` more times.
    bool WaitForSteps(int steps) {
        auto& counter = State().generators[0].counter;  // changes at every step
        for (int i = 0; i < steps; ++i) {
            uint8_t before = counter.load();
            if (!WaitUntil([&] { return counter.load() != before; })) return false;
        }
        return true;
    }
    uint8_t Output1() { return Driver().OutputPort(0) & 1; }
};

TEST_F(LampThreadTest, RunsFromStartUntilDetachAndStartsAgainWhereItLeftOff) {
    LampFlash(1, 0);
    outputs::StartOutputs();
    const uint32_t first = State().lampThreadId.load();
    EXPECT_EQ(State().lampThreadRunning.load(), 1u);
    ASSERT_TRUE(IsThreadOfThisProcess(first)) << "a thread of this process";
    EXPECT_EQ(State().lampThreadHandle.load(), first);
    EXPECT_TRUE(WaitUntil([&] { return Output1() == 1; }) && WaitUntil([&] { return Output1() == 0; }))
        << "output 1 flashes";

    outputs::StopLampThread();
    EXPECT_EQ(State().lampThreadRunning.load(), 0u);
    // Joined: the thread has ended. Its system entry goes a moment after the
    // join returns, once the system has finished with it.
    EXPECT_TRUE(WaitUntil([&] { return !IsThreadOfThisProcess(first); })) << "joined";
    EXPECT_EQ(State().lampThreadId.load(), 0u);
    EXPECT_EQ(State().lampThreadHandle.load(), 0xFFFFFFFFu);

    OutputOn(255);  // modes that agree with the board: a refresh sends nothing
    State().generators[4].reload.store(99);
    Driver().ClearRequests();
    outputs::StartOutputs();
    const uint32_t second = State().lampThreadId.load();
    EXPECT_TRUE(IsThreadOfThisProcess(second));
    EXPECT_EQ(State().lampThreadRunning.load(), 1u);
    ASSERT_TRUE(WaitForSteps(3)) << "the new thread steps the generators";
    EXPECT_EQ(State().generators[4].reload.load(), 99u) << "generators not loaded again";
    EXPECT_TRUE(Driver().Requests().empty()) << "outputs not written again";
}

// Host calls and the lamp thread share modes, generators and patterns without
// a common lock; the sanitizer builds catch any access that is not atomic.
// Every call still lands: the last round leaves all outputs on but the one it
// switched off, and the pattern that lamp_flashing cleared in round 7 keeps
// its bits but plays no more.
TEST_F(LampThreadTest, HostCallsWhileTheLampThreadRuns) {
    constexpr int kRounds = 300;
    constexpr uint32_t kPatternEntry = 7;
    outputs::StartOutputs();
    outputs::SetFlashPattern(kPatternEntry, 3, 0b101, 0);
    for (int i = 0; i < kRounds; ++i) {
        LampFlash(1 + i % 32, i & 0x87);
        OutputOn(255);
        OutputOff(2 + i % 31);
        lamp_flashing(i % 64, i % 3, 0, 0);
    }
    ASSERT_TRUE(WaitForSteps(2));
    constexpr uint32_t kLastOff = 2 + (kRounds - 1) % 31;
    constexpr uint32_t kExpected = ~(1u << (kLastOff - 1));
    for (uint32_t output = 1; output <= 32; ++output) {
        EXPECT_EQ(State().outputMode[output - 1].load(), output == kLastOff ? outputs::kModeOff : outputs::kModeOn)
            << "output " << output;
    }
    EXPECT_EQ(State().flashPatterns[kPatternEntry].length.load(), 0u) << "cleared";
    EXPECT_EQ(State().flashPatterns[kPatternEntry].bitsLow.load(), 0b101u);
    EXPECT_EQ(outputs::LogicalOutputWord(), kExpected);
    for (int port = 0; port < 4; ++port) {
        EXPECT_EQ(Driver().OutputPort(port), static_cast<uint8_t>(kExpected >> (8 * port))) << "port " << port;
    }
    OutputOff(255);
    EXPECT_EQ(outputs::LogicalOutputWord(), 0u);
}

// Another process's lamp thread runs: the one started here stands by, and
// takes over the moment that one leaves, where the other stopped.
TEST_F(LampThreadTest, StandByTakesOverWhenTheLampThreadLeaves) {
    auto elsewhere = std::make_unique<LampThreadElsewhere>();
    LampFlash(1, 0);
    outputs::StartOutputs();
    EXPECT_EQ(State().lampThreadId.load(), 0u) << "not on record: it stands by";
    State().generators[4].reload.store(99);
    Driver().ClearRequests();
    elsewhere.reset();
    ASSERT_TRUE(WaitUntil([&] { return State().lampThreadRunning.load() == 1; }));
    EXPECT_TRUE(IsThreadOfThisProcess(State().lampThreadId.load())) << "this process's";
    EXPECT_TRUE(WaitForSteps(3));
    EXPECT_EQ(State().generators[4].reload.load(), 99u) << "generators not loaded again";
    EXPECT_TRUE(WaitUntil([&] { return Output1() == 1; }) && WaitUntil([&] { return Output1() == 0; }))
        << "output 1 flashes";
}

// The lamp thread's process died, and no process stands by: the first that
// finds it lost starts a lamp thread of its own, which carries on as it was.
TEST_F(LampThreadTest, LampThreadFoundLostIsStartedAgainHere) {
    LampFlash(1, 0);
    outputs::LoadGenerators();
    State().outputsStarted.store(1);
    std::thread([this] {
        frame::TakeSeat(frame::kLampSeat, 1000);
        frame::StateLockGuard hold;
        frame::RecordOwner(frame::kLampSeat, frame::OwnerKind::kLampThread, frame::kNoSeat);
        State().lampThreadRunning.store(1);
        State().lampThreadId.store(12345);
    }).join();  // ends holding the seat, as a killed process's thread does
    State().generators[4].reload.store(99);
    Driver().ClearRequests();
    frame::CheckOwners();
    ASSERT_TRUE(WaitUntil([&] { return State().lampThreadId.load() != 12345 && State().lampThreadRunning.load(); }));
    EXPECT_TRUE(IsThreadOfThisProcess(State().lampThreadId.load()));
    EXPECT_TRUE(WaitForSteps(3));
    EXPECT_EQ(State().generators[4].reload.load(), 99u);
    EXPECT_TRUE(WaitUntil([&] { return Output1() == 1; }));
}

TEST_F(LampThreadTest, DetachWithoutALampThreadLeavesTheFlagOfAnother) {
    State().lampThreadRunning.store(1);  // running in some other process
    outputs::StopLampThread();
    EXPECT_EQ(State().lampThreadRunning.load(), 1u);
}

// Real processes on one machine: the probes start the outputs as device
// start-up does; this test's own attach keeps the block alive between them.
class LampThreadProcessTest : public LibraryTest {
protected:
    void TearDown() override {
        LibraryTest::TearDown();
        ExpectNoSharedMemoryLeft(Prefix());
    }
    std::unique_ptr<ChildProcess> Probe(const char* command) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{VORN_CORE_PROBE, "lamp", Prefix(), command});
    }
    // The probe's first line, and what it should say about the lamp thread now on record.
    std::pair<std::string, std::string> StartLine(ChildProcess& probe, bool own) {
        std::string line = probe.ReadLine().value_or("(none)");
        return {line, "thread=" + std::to_string(State().lampThreadId.load()) + (own ? " own=1" : " own=0")};
    }
};

TEST_F(LampThreadProcessTest, OneLampThreadPerMachineRestartedAfterItsProcessExits) {
    OutputOn(1);
    auto first = Probe("start-and-stay");
    auto [started, expected] = StartLine(*first, true);
    EXPECT_EQ(started, expected);
    EXPECT_EQ(State().outputsStarted.load(), 1u);
    State().generators[4].reload.store(99);

    auto second = Probe("start");
    std::tie(started, expected) = StartLine(*second, false);
    EXPECT_EQ(started, expected) << "the first process's thread";
    EXPECT_EQ(second->ReadLine(), "requests=0");
    EXPECT_EQ(second->Wait(), 0);

    first->AskToLeave();
    EXPECT_EQ(first->ReadLine(), "requests=2") << "all off at the first start, then output 1 refreshed";
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(State().lampThreadRunning.load(), 0u) << "stopped with its process";

    auto third = Probe("start-and-stay");
    std::tie(started, expected) = StartLine(*third, true);
    EXPECT_EQ(started, expected);
    EXPECT_EQ(State().lampThreadRunning.load(), 1u);
    third->AskToLeave();
    EXPECT_EQ(third->ReadLine(), "requests=0") << "a restart writes nothing the modes do not ask for";
    EXPECT_EQ(third->Wait(), 0);
    EXPECT_EQ(State().generators[4].reload.load(), 99u) << "generators never loaded again";
    EXPECT_EQ(State().lampThreadRunning.load(), 0u);
}

}  // namespace
}  // namespace vorn::test
