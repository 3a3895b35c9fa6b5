// Device start-up and driver events across two real processes on one shared block.
#include <gmock/gmock.h>

#include "frame/state_lock.h"
#include "tests/inputs/inputs_fixture.h"
#include "tests/support/child_process.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAreArray;

// Runs the library in this process and in a probe process under the same name prefix, so both work
// on one shared block. The start-up tests check that a device opened by either process counts as
// open for the other. The event tests have one process hold the state lock while events are
// queued, then check that its release applies them. The probe's output lines serve as the signals
// that order the two processes, and SIGTERM tells it to go on.
struct ProbeOutput {
    std::vector<std::string> requests;
    std::vector<std::string> console;
};

class TwoProcessInputsTest : public InputsTest {
protected:
    void TearDown() override {
        InputsTest::TearDown();
        ExpectNoSharedMemoryLeft(Prefix());
    }

    std::unique_ptr<ChildProcess> Probe(std::vector<std::string> args) {
        args.insert(args.begin(), {VORN_CORE_PROBE, "inputs", Prefix()});
        return std::make_unique<ChildProcess>(args);
    }

    // The probe's lines up to `last` (which ends the output), sorted by kind.
    static ProbeOutput ReadUntil(ChildProcess& probe, const std::string& last) {
        ProbeOutput out;
        while (auto line = probe.ReadLine()) {
            if (*line == last) return out;
            if (line->rfind("req ", 0) == 0) {
                out.requests.push_back(line->substr(4));
            } else {
                // The newline taken off by the line reader is put back, so a console line again
                // ends in "\r\n" as printed.
                out.console.push_back(*line + "\n");
            }
        }
        // Reached only when the output ends without the awaited line, for instance because the
        // probe exited early.
        ADD_FAILURE() << "the probe never said " << last;
        return out;
    }

    static std::vector<std::string> StartInputsConsoleLines() {
        std::vector<std::string> lines{"Enable all intput ports,res= 0x0\r\n"};
        lines.insert(lines.end(), 14, "Setting debounce of all input ports 5,res= 0x0\r\n");
        return lines;
    }
};

TEST_F(TwoProcessInputsTest, StartUpInASecondProcessRepeatsOnlyTheInputPart) {
    EXPECT_EQ(Init(), 0);
    auto probe = Probe({"device-init"});
    // The awaited line also checks the result: any other number would never match and would fail
    // the test.
    ProbeOutput out = ReadUntil(*probe, "result 0");
    EXPECT_EQ(probe->Wait(), 0);
    EXPECT_THAT(out.requests, ElementsAreArray(StartInputsRequestTexts()));
    EXPECT_THAT(out.console, ElementsAreArray(StartInputsConsoleLines()));
}

TEST_F(TwoProcessInputsTest, StartUpAfterAnotherProcessOpenedTheDeviceRepeatsOnlyTheInputPart) {
    auto probe = Probe({"device-init-and-stay"});
    ProbeOutput out = ReadUntil(*probe, "ready");
    ASSERT_GE(out.requests.size(), 2u);
    EXPECT_EQ(out.requests[1], "device op=2 r4=0 callback=OnDriverEvent");
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), 0);
    console.Text();
    EXPECT_THAT(TakeRequestTexts(), ElementsAreArray(StartInputsRequestTexts()));
    probe->AskToLeave();
    EXPECT_EQ(probe->Wait(), 0);
}

TEST_F(TwoProcessInputsTest, EventsQueuedWhileAnotherProcessHoldsTheLockAreAppliedAsItLetsGo) {
    Init();
    auto holder = Probe({"hold-state-lock"});
    ASSERT_EQ(holder->ReadLine(), "held");
    ASSERT_TRUE(DeliverOnOwnThread(Callback(), {{25, true}, {25, false}, {3, true}}))
        << "the driver's thread waited for the other process";
    EXPECT_EQ(dio_readdword(0), 0xFFFFFFFFul);
    holder->AskToLeave();
    EXPECT_EQ(holder->ReadLine(), "released");
    EXPECT_EQ(holder->Wait(), 0);
    // Read without the lock: the other process applied them.
    EXPECT_EQ(dio_readdword(0), 0xFFFFFFFBul);
    EXPECT_EQ(SwitchOpens(24), 2u);
    EXPECT_EQ(SwitchCloses(24), 2u);
}

TEST_F(TwoProcessInputsTest, EventsOfAnotherProcessQueuedBehindThisOneAreAppliedByIt) {
    Init();
    frame::AcquireStateLock();
    auto producer = Probe({"deliver-and-stay", "25:1", "25:0", "25:1", "9:1"});
    EXPECT_EQ(producer->ReadLine(), "delivered");
    EXPECT_EQ(dio_readdword(0), 0xFFFFFFFFul);
    frame::ReleaseStateLock();
    EXPECT_EQ(dio_readdword(0), 0xFEFFFEFFul);
    EXPECT_EQ(SwitchOpens(24), 3u);
    EXPECT_EQ(ReadSwitch(25 | 0x4000), 1);
    producer->AskToLeave();
    EXPECT_EQ(producer->Wait(), 0);
}

}  // namespace
}  // namespace vorn::test
