#include "board_fixture.h"

#include <filesystem>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "tests/support/test_environment.h"

namespace qmxsim_test {

namespace {
// Never destroyed: the board thread may still deliver while the process exits.
std::mutex g_log_mutex;
std::vector<Received>& g_log = *new std::vector<Received>;

std::string BoardNameFor(const ::testing::TestInfo& test) {
    std::string name = "t" + std::to_string(vorn::test::CurrentProcessId()) + "-" + test.test_suite_name() + "." +
                       test.name();
    for (char& c : name) {
        bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
        if (!ok) c = '_';
    }
    return name.substr(0, 64);
}
}  // namespace

void EventLog::Record(int32_t event, uint32_t port, uint32_t bit, int32_t level) {
    if (event != EVENT_INPUT_CHANGE) return;
    std::lock_guard<std::mutex> hold(g_log_mutex);
    g_log.push_back({port, bit, level});
}

std::vector<Received> EventLog::Take() {
    std::lock_guard<std::mutex> hold(g_log_mutex);
    std::vector<Received> taken;
    // Swapping under the lock hands over the events and empties the log in one step, so an event
    // recorded meanwhile lands in the next Take rather than being lost.
    taken.swap(g_log);
    return taken;
}

void EventLog::Clear() { Take(); }

void BoardTest::SetUp() {
    board_name_ = BoardNameFor(*::testing::UnitTest::GetInstance()->current_test_info());
    state_dir_ = (std::filesystem::temp_directory_path() / ("qmxsim-test-" + board_name_)).string();
    // A leftover folder must go first, since create_directory returns false for one that already
    // exists and the assertion below would fail.
    std::filesystem::remove_all(state_dir_);
    ASSERT_TRUE(std::filesystem::create_directory(state_dir_));
    vorn::test::SetEnvironment("QMXSIM_BOARD", board_name_);
    vorn::test::SetEnvironment("QMXSIM_STATE_DIR", state_dir_);
    vorn::test::UnsetEnvironment("QMXSIM_SRAM_FILE");
    EventLog::Clear();
    ASSERT_EQ(qmxsim_power_on(), QMXSIM_OK);
}

void BoardTest::TearDown() {
    EXPECT_EQ(qmxsim_power_off(), QMXSIM_OK);
#if !defined(_WIN32)
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/vorn-sim." + board_name_ + "." + std::to_string(geteuid())));
#endif
    std::filesystem::remove_all(state_dir_);
}

int32_t BoardTest::Device(uint32_t op, DriverEventCallback callback) {
    DeviceControlRequest request{};
    request.op = op;
    request.callback = callback;
    return Send(CTL_DEVICE, ACCESS_SET, &request);
}

void BoardTest::Register(DriverEventCallback callback) { ASSERT_EQ(Device(DEVICE_OP_REGISTER, callback), 0); }

void BoardTest::EnableInputs(uint32_t port_mask, uint8_t bit_mask) {
    InputConfigRequest request{};
    request.command = INPUT_CMD_ENABLE;
    request.portMask = port_mask;
    request.enable = 1;
    request.bitMask = bit_mask;
    ASSERT_EQ(Send(CTL_INPUT_CONFIG, ACCESS_SET, &request), 0);
}

void BoardTest::SetDebounce(uint32_t port, uint8_t ms) {
    InputConfigRequest request{};
    request.command = INPUT_CMD_DEBOUNCE;
    // The request takes a mask of ports, not an index: port 3 becomes 0x08.
    request.portMask = 1u << port;
    request.debounce = ms;
    ASSERT_EQ(Send(CTL_INPUT_CONFIG, ACCESS_SET, &request), 0);
}

// The output byte is assigned even when the driver reports an error, so look at the returned
// status before using it.
int32_t BoardTest::ReadPort(uint32_t port, uint8_t* data) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_INPUT(port);
    int32_t status = Send(CTL_PORT, ACCESS_GET, &request);
    *data = request.data;
    return status;
}

int32_t BoardTest::WritePort(uint32_t port, uint8_t data) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_OUTPUT(port);
    request.data = data;
    return Send(CTL_PORT, ACCESS_SET, &request);
}

int32_t BoardTest::Sram(uint32_t access, uint8_t bank_mask, uint32_t address, void* buffer, uint32_t length) {
    SramRequest request{};
    request.command = SRAM_CMD;
    request.address = address;
    request.length = length;
    request.bankMask = bank_mask;
    request.buffer = buffer;
    return Send(CTL_SRAM, access, &request);
}

void BoardTest::Advance(uint64_t ns) { ASSERT_EQ(qmxsim_clock_advance(ns), QMXSIM_OK); }

std::vector<Received> BoardTest::DeliveredEvents() {
    // EXPECT is used because the ASSERT macros return without a value and cannot compile in a
    // function that returns one. Flushing has to precede Take, or events still queued would turn
    // up in a later call.
    EXPECT_EQ(qmxsim_events_flush(5000), QMXSIM_OK);
    return EventLog::Take();
}

}  // namespace qmxsim_test
