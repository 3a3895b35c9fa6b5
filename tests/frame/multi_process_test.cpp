// Two or more real processes on one set of machine-wide objects.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "frame/state_lock.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

class MultiProcessTest : public ::testing::Test {
protected:
    void SetUp() override { prefix_ = UniqueNamePrefix(); }
    void TearDown() override {
        // Nothing of this test's machine-wide objects may be left.
        ExpectNoSharedMemoryLeft(prefix_);
    }

    std::unique_ptr<ChildProcess> Probe(const std::string& command, const std::string& value = "") {
        std::vector<std::string> argv{VORN_CORE_PROBE, "frame", prefix_, command};
        if (!value.empty()) argv.push_back(value);
        return std::make_unique<ChildProcess>(argv);
    }

    std::string RunProbe(const std::string& command, const std::string& value = "") {
        auto probe = Probe(command, value);
        auto line = probe->ReadLine();
        EXPECT_EQ(probe->Wait(), 0);
        return line.value_or("");
    }

    std::string prefix_;
};

TEST_F(MultiProcessTest, ProcessesShareOneBlockThatOutlivesEachButTheLast) {
    auto first = Probe("set-invert-and-stay", "0x5a");
    ASSERT_EQ(first->ReadLine(), "ready");
    EXPECT_EQ(RunProbe("print-invert"), "90");
    EXPECT_EQ(RunProbe("set-invert", "7"), "done");
    EXPECT_EQ(RunProbe("print-invert"), "7") << "a detach left the block for the others";
    first->AskToLeave();
    EXPECT_EQ(first->Wait(), 0);
    EXPECT_EQ(RunProbe("print-invert"), "0") << "fresh block once every process has gone";
}

TEST_F(MultiProcessTest, BlockIsFreshAfterTheOnlyOtherProcessWasKilled) {
    auto killed = Probe("set-invert-and-stay", "0x77");
    ASSERT_EQ(killed->ReadLine(), "ready");
    killed->Kill(kKillAtOnce);
    killed->Wait();
    // Wine may close a killed process's handles a moment after the process
    // counts as ended (Windows and Linux let go first): the block must be
    // fresh once they are.
    std::string invert;
    WaitUntil([&] { return (invert = RunProbe("print-invert")) == "0"; }, 10s, 20ms);
    EXPECT_EQ(invert, "0");
}

TEST_F(MultiProcessTest, LockOfAKilledProcessIsTakenOver) {
    auto holder = Probe("hold-state-lock");
    ASSERT_EQ(holder->ReadLine(), "held");
    // Stays present too, so the objects are not recreated under the holder.
    auto witness = Probe("set-invert-and-stay", "1");
    ASSERT_EQ(witness->ReadLine(), "ready");
    holder->Kill(kKillAtOnce);
    holder->Wait();
    auto taker = Probe("take-state-lock");
    EXPECT_EQ(taker->ReadLine(10s), "taken");
    EXPECT_EQ(taker->Wait(), 0);
    EXPECT_EQ(RunProbe("print-invert"), "1") << "the block survived the takeover";
    witness->AskToLeave();
    EXPECT_EQ(witness->Wait(), 0);
}

TEST_F(MultiProcessTest, SeatOfAKilledProcessIsTakenFromTheDeadAndOfOneThatLeftAsFree) {
    auto witness = Probe("set-invert-and-stay", "1");
    ASSERT_EQ(witness->ReadLine(), "ready");
    auto killed = Probe("hold-seat", "9");
    ASSERT_EQ(killed->ReadLine(), "held");
    // Windows ends a named mutex with its last handle: a process that has
    // looked at the seat keeps it, as any process does whose checks looked.
    auto looker = Probe("try-seat-and-stay", "9");
    ASSERT_EQ(looker->ReadLine(), "busy");
    killed->Kill(kKillAtOnce);
    killed->Wait();
    EXPECT_EQ(RunProbe("try-seat", "9"), "dead");
    EXPECT_EQ(RunProbe("try-seat", "9"), "free") << "sound again";

    auto leaving = Probe("hold-seat", "9");
    ASSERT_EQ(leaving->ReadLine(), "held");
    leaving->AskToLeave();
    EXPECT_EQ(leaving->Wait(), 0);
    EXPECT_EQ(RunProbe("try-seat", "9"), "free");
    looker->AskToLeave();
    EXPECT_EQ(looker->Wait(), 0);
    witness->AskToLeave();
    EXPECT_EQ(witness->Wait(), 0);
}

TEST_F(MultiProcessTest, LockTakenOverFromAKilledProcessStillExcludesOthers) {
    auto witness = Probe("set-invert-and-stay", "1");
    ASSERT_EQ(witness->ReadLine(), "ready");
    for (int round = 0; round < 3; ++round) {
        auto holder = Probe("hold-state-lock");
        ASSERT_EQ(holder->ReadLine(), "held");
        holder->Kill(kKillAtOnce);
        holder->Wait();
        auto taker = Probe("hold-state-lock");
        ASSERT_EQ(taker->ReadLine(10s), "held") << "round " << round;
        // Its detach waits for the lock too, so it ends once the taker is gone.
        auto other = Probe("try-state-lock");
        EXPECT_EQ(other->ReadLine(10s), "busy") << "round " << round << ": the taker holds it";
        taker->Kill(kKillAtOnce);
        taker->Wait();
        EXPECT_EQ(other->Wait(), 0);
        EXPECT_EQ(RunProbe("try-state-lock"), "free") << "round " << round;
    }
    witness->AskToLeave();
    EXPECT_EQ(witness->Wait(), 0);
}

}  // namespace
}  // namespace vorn::test
