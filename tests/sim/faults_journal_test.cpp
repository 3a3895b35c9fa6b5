// Injected failures and the journal of requests.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "board_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace qmxsim_test {
namespace {

// Adds fault rules through qmxsim_fault_add and checks which driver requests then fail, with what
// status and how often; then reads the journal back to check what it holds and how its entries are
// numbered. Requests go in through the fixture's ReadPort, WritePort, Sram and Device, while
// rules, switches and the journal are handled by direct qmxsim calls. A rule has to be in place
// before the request it should hit, and the sequence checks depend on how many requests the test
// has sent before them.
struct FaultCount {
    const char* name;
    int32_t count;
    int failures_in_five;
};

void PrintTo(const FaultCount& fault, std::ostream* out) { *out << fault.name; }

class FaultCountTest : public BoardTest, public ::testing::WithParamInterface<FaultCount> {};

TEST_P(FaultCountTest, FailsAsOftenAsAskedThenWorksAgain) {
    qmxsim_fault fault{};
    fault.code = CTL_PORT;
    fault.access = ACCESS_GET;
    fault.status = -1234;
    fault.count = GetParam().count;
    int id = qmxsim_fault_add(&fault);
    ASSERT_GE(id, 0);
    int failures = 0;
    // Five reads outlast the finite counts, so failure and recovery both show: with count 3, three
    // reads return -1234 and two return 0.
    for (int i = 0; i < 5; ++i) {
        // Starts non-zero so the check for 0 below means something; an untouched byte would still
        // be 0x77.
        uint8_t data = 0x77;
        int32_t status = ReadPort(0, &data);
        if (status != 0) {
            EXPECT_EQ(status, -1234);
            EXPECT_EQ(data, 0) << "a failed GET fills nothing";
            ++failures;
        }
    }
    EXPECT_EQ(failures, GetParam().failures_in_five);
    ASSERT_EQ(qmxsim_fault_clear(id), 0);
    uint8_t data = 0;
    EXPECT_EQ(ReadPort(0, &data), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, FaultCountTest,
                         ::testing::Values(FaultCount{"Once", 1, 1}, FaultCount{"Three", 3, 3},
                                           FaultCount{"UntilCleared", QMXSIM_FAULT_UNTIL_CLEARED, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

using FaultTest = BoardTest;

TEST_F(FaultTest, RulesMatchOnlyTheirPortBankOrOp) {
    qmxsim_fault port_rule{};
    port_rule.code = CTL_PORT;
    port_rule.access = ACCESS_SET;
    port_rule.port_mask = 1u << 2;
    port_rule.status = 5;
    port_rule.count = QMXSIM_FAULT_UNTIL_CLEARED;
    ASSERT_GE(qmxsim_fault_add(&port_rule), 0);
    qmxsim_fault bank_rule{};
    bank_rule.code = CTL_SRAM;
    // A shared bit is enough to match: request mask 0x81 has bit 7 and fails with 6, while 0x01
    // passes. Access stays zero here, and the rule still catches a GET.
    bank_rule.bank_mask = 0x80;
    bank_rule.status = 6;
    bank_rule.count = QMXSIM_FAULT_UNTIL_CLEARED;
    ASSERT_GE(qmxsim_fault_add(&bank_rule), 0);
    qmxsim_fault open_rule{};
    open_rule.code = CTL_DEVICE;
    open_rule.command = DEVICE_OP_OPEN;
    open_rule.status = 7;
    open_rule.count = 1;
    int open_id = qmxsim_fault_add(&open_rule);
    ASSERT_GE(open_id, 0);

    EXPECT_EQ(WritePort(2, 0xFF), 5);
    EXPECT_EQ(WritePort(1, 0xFF), 0);
    uint8_t data = 0;
    EXPECT_EQ(ReadPort(2, &data), 0) << "input port 2 is not output port 2";
    uint32_t outputs = 0;
    ASSERT_EQ(qmxsim_outputs_read(&outputs), 0);
    // Output port 1 is bits 8 to 15; had port 2's write gone through, bits 16 to 23 would be set
    // too.
    EXPECT_EQ(outputs, 0x0000FF00u) << "the failed write took no effect";

    uint8_t byte = 0;
    EXPECT_EQ(Sram(ACCESS_GET, 0x81, 0, &byte, 1), 6);
    EXPECT_EQ(Sram(ACCESS_GET, 0x01, 0, &byte, 1), 0);

    // REGISTER has the same code as OPEN but another command, so it must pass without using up the
    // rule's single failure.
    EXPECT_EQ(Device(DEVICE_OP_REGISTER, &EventLog::Record), 0);
    EXPECT_EQ(qmxsim_fault_remaining(open_id), 1);
    EXPECT_EQ(Device(DEVICE_OP_OPEN), 7);
    EXPECT_EQ(qmxsim_fault_remaining(open_id), 0);
    EXPECT_EQ(Device(DEVICE_OP_OPEN), 0);
}

TEST_F(FaultTest, BadRuleArgumentsAreRefused) {
    qmxsim_fault fault{};
    fault.count = 1;
    EXPECT_EQ(qmxsim_fault_add(&fault), QMXSIM_E_ARGUMENT) << "status 0";
    fault.status = 1;
    fault.count = 0;
    EXPECT_EQ(qmxsim_fault_add(&fault), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_fault_add(nullptr), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_fault_clear(QMXSIM_FAULTS), QMXSIM_E_ARGUMENT);
}

using JournalTest = BoardTest;

TEST_F(JournalTest, RecordsEveryRequestWithItsFields) {
    ASSERT_EQ(WritePort(1, 0x42), 0);
    uint8_t buffer[3] = {1, 2, 3};
    ASSERT_EQ(Sram(ACCESS_SET, 0x04, 0x1234, buffer, 3), 0);
    // A control call, not a driver request: it adds no journal entry, so the four requests around
    // it give exactly four.
    ASSERT_EQ(qmxsim_switch_set(17, 1), 0);
    uint8_t data = 0;
    ASSERT_EQ(ReadPort(1, &data), 0);
    EXPECT_EQ(Send(0x1, ACCESS_GET, nullptr), QMXSIM_E_UNKNOWN_CODE);

    qmxsim_journal_entry entries[8];
    ASSERT_EQ(qmxsim_journal_read(0, entries, 8), 4);
    EXPECT_EQ(entries[0].seq + 3, entries[3].seq);
    EXPECT_EQ(entries[0].pid, vorn::test::CurrentProcessId());
    EXPECT_EQ(entries[0].code, uint32_t{CTL_PORT});
    EXPECT_EQ(entries[0].access, uint32_t{ACCESS_SET});
    EXPECT_EQ(entries[0].data, 0x42);
    EXPECT_EQ(entries[0].record_size, sizeof(PortRequest));
    PortRequest sent{};
    // The journal keeps the request as raw bytes; copying them into a PortRequest gives typed
    // access to the fields.
    std::memcpy(&sent, entries[0].record, sizeof sent);
    EXPECT_EQ(sent.select, PORT_SELECT_OUTPUT(1));
    EXPECT_EQ(entries[1].sram_address, 0x1234u);
    EXPECT_EQ(entries[1].sram_length, 3u);
    EXPECT_EQ(entries[1].sram_bank_mask, 0x04);
    // Switch 17 is bit 0 of input port 1 and reads as 0 when made, hence 0xFE.
    EXPECT_EQ(entries[2].data, 0xFE) << "a GET records what it returned";
    EXPECT_EQ(entries[3].record_size, 0u);
    EXPECT_LE(entries[0].time_ns, entries[3].time_ns);
}

TEST_F(JournalTest, ReadsFromASequenceNumberAndClearingKeepsNumbering) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(WritePort(0, static_cast<uint8_t>(i + 1)), 0);
    uint64_t last = qmxsim_journal_last_seq();
    qmxsim_journal_entry entry{};
    // The starting number is exclusive: reading after last - 1 gives the entry numbered last.
    ASSERT_EQ(qmxsim_journal_read(last - 1, &entry, 1), 1);
    EXPECT_EQ(entry.seq, last);
    ASSERT_EQ(qmxsim_journal_clear(), 0);
    // An empty journal reports 0, but the counter goes on, so the next write gets last + 1.
    EXPECT_EQ(qmxsim_journal_last_seq(), 0u);
    EXPECT_EQ(qmxsim_journal_read(0, &entry, 1), 0);
    ASSERT_EQ(WritePort(0, 9), 0);
    ASSERT_EQ(qmxsim_journal_read(0, &entry, 1), 1);
    EXPECT_EQ(entry.seq, last + 1);
}

TEST_F(JournalTest, KeepsTheNewestEntriesWhenFull) {
    // Ten more than fit, so entries 1 to 10 are dropped and the oldest one left is 11.
    const int total = QMXSIM_JOURNAL_CAPACITY + 10;
    for (int i = 0; i < total; ++i) ASSERT_EQ(WritePort(0, static_cast<uint8_t>(i)), 0);
    // One slot more than the capacity shows that the journal, not this buffer, limits the result.
    std::vector<qmxsim_journal_entry> entries(QMXSIM_JOURNAL_CAPACITY + 1);
    ASSERT_EQ(qmxsim_journal_read(0, entries.data(), int(entries.size())), QMXSIM_JOURNAL_CAPACITY);
    EXPECT_EQ(entries[0].seq, uint64_t{11});
    EXPECT_EQ(entries[QMXSIM_JOURNAL_CAPACITY - 1].seq, uint64_t(total));
}

// A caller held after its request: the request took effect and is journaled,
// the caller waits, and the board serves everyone else meanwhile.
class HoldTest : public BoardTest {
protected:
    // Writes output port 0 twice on a thread of its own; `returned` counts the writes back.
    void WriteTwiceAside() {
        writer_ = std::thread([this] {
            for (uint8_t level : {uint8_t{1}, uint8_t{2}}) {
                WritePort(0, level);
                returned_.fetch_add(1);
            }
        });
    }
    void TearDown() override {
        qmxsim_hold_set(0);
        if (writer_.joinable()) writer_.join();
        BoardTest::TearDown();
    }
    std::thread writer_;
    std::atomic<int> returned_{0};
};

TEST_F(HoldTest, HoldsTheCallerOfTheChosenRequestUntilLetGo) {
    const uint64_t first = qmxsim_journal_last_seq() + 1;
    ASSERT_EQ(qmxsim_hold_set(first), QMXSIM_OK);
    WriteTwiceAside();
    ASSERT_EQ(qmxsim_hold_wait(10000), QMXSIM_OK);
    qmxsim_hold_state hold{};
    ASSERT_EQ(qmxsim_hold_get(&hold), QMXSIM_OK);
    EXPECT_EQ(hold.seq, first);
    EXPECT_EQ(hold.held_pid, vorn::test::CurrentProcessId());
    uint32_t word = 0;
    ASSERT_EQ(qmxsim_outputs_read(&word), QMXSIM_OK);
    EXPECT_EQ(word, 1u) << "the held request took effect";
    ASSERT_EQ(WritePort(1, 0x10), 0) << "the board serves others meanwhile";
    EXPECT_EQ(returned_.load(), 0);
    EXPECT_EQ(qmxsim_journal_last_seq(), first + 1) << "the held caller made no further request";

    ASSERT_EQ(qmxsim_hold_set(0), QMXSIM_OK);
    ASSERT_TRUE(vorn::test::WaitUntil([&] { return returned_.load() == 2; }));
    ASSERT_EQ(qmxsim_outputs_read(&word), QMXSIM_OK);
    EXPECT_EQ(word, 0x1002u);
}

TEST_F(HoldTest, ResetLetsTheCallerGoAndClearsTheHold) {
    ASSERT_EQ(qmxsim_hold_set(qmxsim_journal_last_seq() + 1), QMXSIM_OK);
    WriteTwiceAside();
    ASSERT_EQ(qmxsim_hold_wait(10000), QMXSIM_OK);
    ASSERT_EQ(qmxsim_reset(), QMXSIM_OK);
    ASSERT_TRUE(vorn::test::WaitUntil([&] { return returned_.load() == 2; }));
    qmxsim_hold_state hold{};
    ASSERT_EQ(qmxsim_hold_get(&hold), QMXSIM_OK);
    EXPECT_EQ(hold.seq, 0u);
    EXPECT_EQ(hold.held_pid, 0);
}

TEST_F(HoldTest, RefusesARequestThatHasComeAndTimesOutWithoutACaller) {
    ASSERT_EQ(WritePort(0, 1), 0);
    EXPECT_EQ(qmxsim_hold_set(qmxsim_journal_last_seq()), QMXSIM_E_ARGUMENT);
    EXPECT_EQ(qmxsim_hold_wait(1), QMXSIM_E_TIMEOUT) << "no hold";
    ASSERT_EQ(qmxsim_hold_set(qmxsim_journal_last_seq() + 5), QMXSIM_OK);
    EXPECT_EQ(qmxsim_hold_wait(1), QMXSIM_E_TIMEOUT) << "nobody there yet";
    EXPECT_EQ(qmxsim_hold_get(nullptr), QMXSIM_E_ARGUMENT);
}

}  // namespace
}  // namespace qmxsim_test
