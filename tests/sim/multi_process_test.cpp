// Several processes on one board: the board is shared, events reach the
// registering process from changes made elsewhere, a dead receiver harms
// nobody, and processes starting together create a single board.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/test_environment.h"

namespace qmxsim_test {
namespace {

constexpr int kKill = 9;

// A helper process on this test's board, its standard output read line by line.
class Helper {
public:
    explicit Helper(const std::vector<std::string>& arguments) : process_(Argv(arguments)) {}
    std::string ReadLine() { return process_.ReadLine().value_or(""); }
    int Wait() { return process_.Wait(); }
    void Kill() { process_.Kill(kKill); }

private:
    static std::vector<std::string> Argv(const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{QMXSIM_HELPER};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    vorn::test::ChildProcess process_;
};

using MultiProcessTest = BoardTest;

TEST_F(MultiProcessTest, EventsReachTheRegisteringProcess) {
    Helper receiver({"receive", "3", "5000"});
    ASSERT_EQ(receiver.ReadLine(), "ready");
    uint32_t outputs = 0;
    ASSERT_EQ(qmxsim_outputs_read(&outputs), 0);
    EXPECT_EQ(outputs, 0x5Au) << "the helper's port write is on our board";

    ASSERT_EQ(qmxsim_switch_set(25, 1), 0);
    ASSERT_EQ(qmxsim_switch_set(1, 1), 0);
    ASSERT_EQ(qmxsim_switch_set(25, 0), 0);

    EXPECT_EQ(receiver.ReadLine(), "0 0 8");
    EXPECT_EQ(receiver.ReadLine(), "3 0 8");
    EXPECT_EQ(receiver.ReadLine(), "0 0 1");
    EXPECT_EQ(receiver.Wait(), 0);
    EXPECT_TRUE(EventLog::Take().empty()) << "we registered nothing";
}

// Only the receiver's board thread runs the board's timed behaviour: it must
// take that over when it registers after another process, and do it with
// nobody calling in (this process only waits for the helper's lines).
TEST_F(MultiProcessTest, ReceiverInAnotherProcessGetsTimedChangesWithNobodyCallingIn) {
    Register();
    EnableInputs();
    Helper receiver({"receive", "3", "10000", "10"});
    ASSERT_EQ(receiver.ReadLine(), "ready");
    ASSERT_EQ(qmxsim_switch_pulse(1, 30), 0);  // port 3 bit 0: opened by the board itself
    ASSERT_EQ(qmxsim_switch_set(9, 1), 0);     // port 2 bit 0
    EXPECT_EQ(receiver.ReadLine(), "3 0 8") << "made, once the 10 ms debounce has passed";
    EXPECT_EQ(receiver.ReadLine(), "2 0 8");
    EXPECT_EQ(receiver.ReadLine(), "3 0 1") << "the pulse's end, debounced";
    EXPECT_EQ(receiver.Wait(), 0);
    EXPECT_TRUE(EventLog::Take().empty()) << "the helper's registration replaced ours";
}

TEST_F(MultiProcessTest, DeadReceiverGetsNothingAndBlocksNothing) {
    {
        Helper receiver({"receive", "1000", "60000"});
        ASSERT_EQ(receiver.ReadLine(), "ready");
        qmxsim_device_state device{};
        ASSERT_EQ(qmxsim_device_state_get(&device), 0);
        EXPECT_EQ(device.registered, 1);
        EXPECT_NE(device.receiver_pid, vorn::test::CurrentProcessId());
        receiver.Kill();
        receiver.Wait();
    }
    EXPECT_EQ(qmxsim_switch_set(3, 1), 0);
    EXPECT_EQ(qmxsim_events_flush(1000), 0);
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.registered, 0);
    EXPECT_EQ(device.receiver_pid, 0);
    uint8_t data = 0;
    EXPECT_EQ(ReadPort(3, &data), 0);
    EXPECT_EQ(data, 0xFB);
    // A new registration in this process takes over.
    Register();
    EnableInputs();
    ASSERT_EQ(qmxsim_switch_set(3, 0), 0);
    EXPECT_EQ(DeliveredEvents(), (std::vector<Received>{Opened(3, 2)}));
}

TEST_F(MultiProcessTest, ProcessKilledMidRequestNeverBlocksTheBoard) {
    for (int round = 0; round < 5; ++round) {
        Helper hammer({"hammer"});
        ASSERT_EQ(hammer.ReadLine(), "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        hammer.Kill();
        hammer.Wait();
        uint8_t data = 0;
        ASSERT_EQ(ReadPort(0, &data), 0);  // would hang on a lock left held
    }
    EXPECT_GT(qmxsim_journal_last_seq(), 0u);
}

#if !defined(_WIN32)
// On Windows a board lives only while a process maps it: the helpers' board
// would go with the last of them.
TEST_F(MultiProcessTest, ProcessesStartingTogetherShareOneBoard) {
    ASSERT_EQ(qmxsim_power_off(), 0);  // let the helpers race to create it
    constexpr int kHelpers = 8;
    std::vector<std::unique_ptr<Helper>> helpers;
    for (int n = 1; n <= kHelpers; ++n)
        helpers.push_back(std::make_unique<Helper>(std::vector<std::string>{"make-switch", std::to_string(n)}));
    for (auto& helper : helpers) EXPECT_EQ(helper->Wait(), 0);
    ASSERT_EQ(qmxsim_power_on(), 0);
    uint32_t raw = 0;
    ASSERT_EQ(qmxsim_inputs_read(nullptr, &raw), 0);
    EXPECT_EQ(raw, 0xFFFFFF00u);
}
#endif

}  // namespace
}  // namespace qmxsim_test
