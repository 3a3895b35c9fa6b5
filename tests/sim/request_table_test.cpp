// The driver's request table: what each well-formed request does, and the
// status every malformed one gets (without crashing or changing the board).
#include <cstring>

#include "board_fixture.h"

namespace qmxsim_test {
namespace {

// Requests go through the driver entry by way of the BoardTest helpers, and their effects are read
// back through the qmxsim control calls, so each side checks the other. The malformed ones are
// rows of a table run by one parameterised test, which expects the row's status, untouched outputs
// and device state, and a journal entry. The well-formed ones have tests of their own, covering
// switch numbering, port reads and writes, device and input set-up, SRAM, reset and power-off.
struct BadRequest {
    const char* name;
    uint32_t code;
    uint32_t access;
    void (*fill)(unsigned char* record);  // null: send a null request
    int32_t expected;
};

// Lays a port request over the start of the raw record, so that table rows need to name only the
// command and the select.
void PortRecord(unsigned char* record, uint32_t command, uint32_t select) {
    PortRequest request{};
    request.command = command;
    request.select = select;
    std::memcpy(record, &request, sizeof request);
}

// Each row aims at one mistake and keeps the fields around it valid, so that the status can be
// traced to it. The select 0x3, for example, has two bits set where a port read accepts one port,
// and the rows without a fill function send no record at all.
const BadRequest kBadRequests[] = {
    {"UnknownCode", 0x02FF0000, ACCESS_SET, [](unsigned char*) {}, QMXSIM_E_UNKNOWN_CODE},
    {"DeviceGet", CTL_DEVICE, ACCESS_GET, [](unsigned char* r) { r[0] = DEVICE_OP_OPEN; }, QMXSIM_E_BAD_ACCESS},
    {"DeviceOp3", CTL_DEVICE, ACCESS_SET, [](unsigned char* r) { r[0] = 3; }, QMXSIM_E_BAD_COMMAND},
    {"RegisterNullCallback", CTL_DEVICE, ACCESS_SET, [](unsigned char* r) { r[0] = DEVICE_OP_REGISTER; },
     QMXSIM_E_BAD_FIELD},
    {"DeviceNull", CTL_DEVICE, ACCESS_SET, nullptr, QMXSIM_E_NULL_REQUEST},
    {"InputConfigGet", CTL_INPUT_CONFIG, ACCESS_GET,
     [](unsigned char* r) {
         // The command is a valid one, which leaves the access as the only thing wrong.
         uint32_t command = INPUT_CMD_ENABLE;
         std::memcpy(r, &command, 4);
     },
     QMXSIM_E_BAD_ACCESS},
    {"InputConfigUnknownCommand", CTL_INPUT_CONFIG, ACCESS_SET,
     [](unsigned char* r) {
         uint32_t command = 0x40000000;
         std::memcpy(r, &command, 4);
     },
     QMXSIM_E_BAD_COMMAND},
    {"InputConfigNull", CTL_INPUT_CONFIG, ACCESS_SET, nullptr, QMXSIM_E_NULL_REQUEST},
    {"PortWrongCommand", CTL_PORT, ACCESS_GET, [](unsigned char* r) { PortRecord(r, 0x1, PORT_SELECT_INPUT(0)); },
     QMXSIM_E_BAD_COMMAND},
    {"PortGetOfOutput", CTL_PORT, ACCESS_GET, [](unsigned char* r) { PortRecord(r, PORT_CMD, PORT_SELECT_OUTPUT(0)); },
     QMXSIM_E_BAD_SELECT},
    {"PortGetOfPort4", CTL_PORT, ACCESS_GET, [](unsigned char* r) { PortRecord(r, PORT_CMD, 1u << 4); },
     QMXSIM_E_BAD_SELECT},
    {"PortGetTwoPorts", CTL_PORT, ACCESS_GET, [](unsigned char* r) { PortRecord(r, PORT_CMD, 0x3); }, QMXSIM_E_BAD_SELECT},
    {"PortSetOfInput", CTL_PORT, ACCESS_SET, [](unsigned char* r) { PortRecord(r, PORT_CMD, PORT_SELECT_INPUT(1)); },
     QMXSIM_E_BAD_SELECT},
    {"PortSetOfOutput4", CTL_PORT, ACCESS_SET, [](unsigned char* r) { PortRecord(r, PORT_CMD, PORT_SELECT_OUTPUT(4)); },
     QMXSIM_E_BAD_SELECT},
    {"PortOtherAccess", CTL_PORT, 0x10, [](unsigned char* r) { PortRecord(r, PORT_CMD, PORT_SELECT_INPUT(0)); },
     QMXSIM_E_BAD_ACCESS},
    {"PortNull", CTL_PORT, ACCESS_GET, nullptr, QMXSIM_E_NULL_REQUEST},
    {"SramWrongCommand", CTL_SRAM, ACCESS_GET,
     [](unsigned char* r) {
         // A command that is right for a port request is still wrong under the SRAM code.
         uint32_t command = PORT_CMD;
         std::memcpy(r, &command, 4);
     },
     QMXSIM_E_BAD_COMMAND},
    {"SramNullBuffer", CTL_SRAM, ACCESS_SET,
     [](unsigned char* r) {
         SramRequest request{};
         request.command = SRAM_CMD;
         // The length must not be zero here: a transfer of length zero is accepted without a
         // buffer.
         request.length = 4;
         request.bankMask = 1;
         std::memcpy(r, &request, sizeof request);
     },
     QMXSIM_E_NULL_BUFFER},
    {"SramNull", CTL_SRAM, ACCESS_GET, nullptr, QMXSIM_E_NULL_REQUEST},
};

// Without this, GoogleTest would print a failing row as raw bytes.
void PrintTo(const BadRequest& bad, std::ostream* out) { *out << bad.name; }

class BadRequestTest : public BoardTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(BadRequestTest, AnswersItsStatusAndChangesNothing) {
    const BadRequest& bad = GetParam();
    // Zeroed, so a row sets only the bytes it cares about, and aligned to 8 so that the driver can
    // read it as a record holding pointers.
    alignas(8) unsigned char record[64] = {};
    if (bad.fill) bad.fill(record);
    uint32_t outputs_before = 0;
    ASSERT_EQ(qmxsim_outputs_read(&outputs_before), 0);

    EXPECT_EQ(Send(bad.code, bad.access, bad.fill ? record : nullptr), bad.expected);

    uint32_t outputs_after = 0;
    ASSERT_EQ(qmxsim_outputs_read(&outputs_after), 0);
    EXPECT_EQ(outputs_after, outputs_before);
    // No row may open the device or register a callback, not even those that send a device
    // operation.
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.open, 0);
    EXPECT_EQ(device.registered, 0);
    qmxsim_journal_entry entry{};
    // A refused request is journalled as well. It is the first request this test sends, so it is
    // the entry found from the start.
    ASSERT_EQ(qmxsim_journal_read(0, &entry, 1), 1);
    EXPECT_EQ(entry.code, bad.code);
    EXPECT_EQ(entry.status, bad.expected);
    // The status came from the driver's own checks, not from a fault rule.
    EXPECT_EQ(entry.injected, 0);
}

INSTANTIATE_TEST_SUITE_P(Requests, BadRequestTest, ::testing::ValuesIn(kBadRequests), [](const auto& info) {
    return std::string(info.param.name);
});

// The place follows from n - 1: the port is 3 - (n - 1) / 8 and the bit (n - 1) % 8. Switch 20
// gives 19, so 19 / 8 = 2 leads to port 1 and the remainder to bit 3.
struct SwitchPlace {
    int n;
    uint32_t port;
    uint32_t bit;
};

void PrintTo(const SwitchPlace& place, std::ostream* out) { *out << "switch " << place.n; }

class SwitchNumberingTest : public BoardTest, public ::testing::WithParamInterface<SwitchPlace> {};

// Switch n is bit n-1 of the input word whose byte 3-p is port p.
TEST_P(SwitchNumberingTest, SwitchReadsOnItsPortAndBitOnly) {
    const SwitchPlace place = GetParam();
    ASSERT_EQ(qmxsim_switch_set(place.n, 1), 0);
    for (uint32_t port = 0; port < 4; ++port) {
        uint8_t data = 0;
        ASSERT_EQ(ReadPort(port, &data), 0);
        // Inputs are active low: a closed switch clears its bit. Switch 20 makes port 1 read 0xF7
        // while the other three ports stay at 0xFF.
        uint8_t expected = port == place.port ? static_cast<uint8_t>(~(1u << place.bit)) : 0xFF;
        EXPECT_EQ(data, expected) << "port " << port;
    }
    EXPECT_EQ(qmxsim_switch_get(place.n), 1);
}

// Switches 1 and 8 are the two ends of port 3, 9 is the first of port 2, and 25 and 32 are the
// ends of port 0, where a slip in the numbering would show.
INSTANTIATE_TEST_SUITE_P(Switches, SwitchNumberingTest,
                         ::testing::Values(SwitchPlace{1, 3, 0}, SwitchPlace{8, 3, 7}, SwitchPlace{9, 2, 0},
                                           SwitchPlace{20, 1, 3}, SwitchPlace{25, 0, 0}, SwitchPlace{32, 0, 7}),
                         [](const auto& info) { return "Switch" + std::to_string(info.param.n); });

using RequestTableTest = BoardTest;

TEST_F(RequestTableTest, PortGetFillsOnlyData) {
    ASSERT_EQ(qmxsim_switch_set(3, 1), 0);
    PortRequest request;
    // The pattern marks the fields that are not set below, so the comparison at the end catches a
    // driver that writes anything besides data.
    std::memset(&request, 0xA5, sizeof request);
    request.command = PORT_CMD;
    request.select = PORT_SELECT_INPUT(3);
    PortRequest expected = request;
    // Switch 3 is bit 2 of port 3, and closed it reads as 0: 0xFF without 0x04 is 0xFB.
    expected.data = 0xFB;

    ASSERT_EQ(Send(CTL_PORT, ACCESS_GET, &request), 0);

    EXPECT_EQ(std::memcmp(&request, &expected, sizeof request), 0);
}

// Output port p is byte p of the word, the reverse of the input order. Output n is bit n - 1, so
// 0x81 on port 0 turns on outputs 1 and 8, and 0x5A on port 3 has bit 1 set, which is bit 25 of
// the word and so output 26.
TEST_F(RequestTableTest, PortSetDrivesItsByteOfTheOutputWord) {
    ASSERT_EQ(WritePort(0, 0x81), 0);
    ASSERT_EQ(WritePort(3, 0x5A), 0);
    uint32_t word = 0;
    ASSERT_EQ(qmxsim_outputs_read(&word), 0);
    EXPECT_EQ(word, 0x5A000081u);
    EXPECT_EQ(qmxsim_output_get(1), 1);
    EXPECT_EQ(qmxsim_output_get(8), 1);
    EXPECT_EQ(qmxsim_output_get(2), 0);
    EXPECT_EQ(qmxsim_output_get(26), 1);

    qmxsim_output_change changes[4];
    ASSERT_EQ(qmxsim_output_history(0, changes, 4), 2);
    EXPECT_EQ(changes[0].old_word, 0u);
    EXPECT_EQ(changes[0].new_word, 0x81u);
    EXPECT_EQ(changes[1].new_word, 0x5A000081u);
    EXPECT_LE(changes[0].time_ns, changes[1].time_ns);
    // Writing the same level again is no change.
    ASSERT_EQ(WritePort(0, 0x81), 0);
    // Asks for changes after the last one seen; none may have been added.
    EXPECT_EQ(qmxsim_output_history(changes[1].seq, changes, 4), 0);
}

TEST_F(RequestTableTest, DeviceOpenAndCloseAreIdempotent) {
    // Closing a device that was never opened succeeds too.
    EXPECT_EQ(Device(DEVICE_OP_CLOSE), 0);
    EXPECT_EQ(Device(DEVICE_OP_OPEN), 0);
    EXPECT_EQ(Device(DEVICE_OP_OPEN), 0);
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.open, 1);
    // Opens are not counted: one close is enough after two opens.
    EXPECT_EQ(Device(DEVICE_OP_CLOSE), 0);
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.open, 0);
}

TEST_F(RequestTableTest, InputConfigRecordsEveryPortOfTheMask) {
    // 0x80000005 has bits 0, 2 and 31 set, so port 1 must stay disabled. Port 31 covers the top
    // bit of the mask.
    EnableInputs(0x80000005, 0x0F);
    SetDebounce(31, 7);
    qmxsim_input_port port{};
    for (int p : {0, 2, 31}) {
        ASSERT_EQ(qmxsim_input_port_get(p, &port), 0);
        EXPECT_EQ(port.enabled, 1) << p;
        EXPECT_EQ(port.bit_mask, 0x0F) << p;
    }
    ASSERT_EQ(qmxsim_input_port_get(1, &port), 0);
    EXPECT_EQ(port.enabled, 0);
    ASSERT_EQ(qmxsim_input_port_get(31, &port), 0);
    EXPECT_EQ(port.debounce_ms, 7);
}

// The library's start-up debounce requests still carry enable 1 and bitMask 0xFF.
TEST_F(RequestTableTest, DebounceRequestUsesOnlyCommandPortMaskAndDebounce) {
    EnableInputs(0x1, 0x0F);
    InputConfigRequest request{};
    request.command = INPUT_CMD_DEBOUNCE;
    request.portMask = 0x1;
    // If the driver applied these two fields, port 0 would end up disabled and with mask 0xFF in
    // place of 0x0F.
    request.enable = 0;
    request.bitMask = 0xFF;
    request.debounce = 5;
    ASSERT_EQ(Send(CTL_INPUT_CONFIG, ACCESS_SET, &request), 0);
    qmxsim_input_port port{};
    ASSERT_EQ(qmxsim_input_port_get(0, &port), 0);
    EXPECT_EQ(port.enabled, 1);
    EXPECT_EQ(port.bit_mask, 0x0F);
    EXPECT_EQ(port.debounce_ms, 5);
}

TEST_F(RequestTableTest, SramTransferOfLengthZeroNeedsNoBuffer) {
    EXPECT_EQ(Sram(ACCESS_GET, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(Sram(ACCESS_SET, 1, 0, nullptr, 0), 0);
}

TEST_F(RequestTableTest, ResetClearsTheWorldButKeepsSramAndTheDriverSide) {
    Register();
    EnableInputs();
    ASSERT_EQ(WritePort(1, 0xFF), 0);
    ASSERT_EQ(qmxsim_switch_set(5, 1), 0);
    uint8_t byte = 0x42;
    ASSERT_EQ(Sram(ACCESS_SET, 1, 10, &byte, 1), 0);
    // Added after the port write above, which this rule would otherwise have answered with 77.
    qmxsim_fault fault{};
    fault.code = CTL_PORT;
    fault.status = 77;
    fault.count = QMXSIM_FAULT_UNTIL_CLEARED;
    ASSERT_GE(qmxsim_fault_add(&fault), 0);

    ASSERT_EQ(qmxsim_reset(), 0);

    // Both start at values the checks below reject, so a call that filled in nothing would be
    // noticed.
    uint32_t outputs = 1, reported = 0;
    ASSERT_EQ(qmxsim_outputs_read(&outputs), 0);
    ASSERT_EQ(qmxsim_inputs_read(&reported, nullptr), 0);
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(reported, 0xFFFFFFFFu);
    // Checked before the port read that follows, since a request adds a journal entry.
    EXPECT_EQ(qmxsim_journal_last_seq(), 0u);
    uint8_t data = 0;
    EXPECT_EQ(ReadPort(0, &data), 0) << "fault rules are cleared";
    uint8_t kept = 0;
    // Peek takes a bank number where the transfer took a mask: bank 0 is mask 1.
    ASSERT_EQ(qmxsim_sram_peek(0, 10, &kept, 1), 0);
    EXPECT_EQ(kept, 0x42);
    qmxsim_device_state device{};
    ASSERT_EQ(qmxsim_device_state_get(&device), 0);
    EXPECT_EQ(device.registered, 1);
    qmxsim_input_port port{};
    ASSERT_EQ(qmxsim_input_port_get(0, &port), 0);
    EXPECT_EQ(port.enabled, 1);
}

TEST_F(RequestTableTest, DriverStaysWithoutBoardAfterPowerOffUntilAControlCall) {
    ASSERT_EQ(qmxsim_power_off(), 0);
    uint8_t data = 0;
    // A driver request does not bring the board back by itself; only the control call below does.
    EXPECT_EQ(ReadPort(0, &data), QMXSIM_E_POWERED_OFF);
    ASSERT_EQ(qmxsim_power_on(), 0);
    EXPECT_EQ(ReadPort(0, &data), 0);
}

}  // namespace
}  // namespace qmxsim_test
