// Device start-up and shutdown, and the debounce settings: requests, console
// lines, trace lines and results.
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "device/event_receiver.h"
#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "outputs/lamp_thread.h"
#include "tests/inputs/inputs_fixture.h"

namespace vorn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using namespace std::chrono_literals;

// Runs start-up, shutdown, the debounce calls and the owner check against a recording driver, and
// compares requests, console and trace text with exact expected lists. Start-up has a device part,
// an open and a register, and an input part that is repeated on every start-up. Both meet in the
// shared state: deviceOpen tells whether the device part is due, and eventReceiverSeat holds the
// receiver's seat or a mark for what is owed. Taking the requests also empties the record, so
// tests often do it just to separate one step from the next.
const char kOpenRequest[] = "device op=1 r4=0 callback=none";
const char kRegisterRequest[] = "device op=2 r4=0 callback=OnDriverEvent";
const char kCloseRequest[] = "device op=4 r4=0 callback=none";
// Expected after a failed open and a failed close alike; a failed registration has its own line
// below.
const char kDriverTrace[] = "Please Check Device Driver \r\n";
const char kCallbackTrace[] = "Please Check Callback function \r\n";

// One enable line and 14 debounce lines, all with the same status. The spelling is part of the
// output, which is compared byte for byte, so it must not be tidied here alone.
std::string StartInputsConsole(const char* status = "0x0") {
    std::string text = std::string("Enable all intput ports,res= ") + status + "\r\n";
    for (int p = 0; p < 14; ++p) text += std::string("Setting debounce of all input ports 5,res= ") + status + "\r\n";
    return text;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fails device requests with the given statuses (0: answered as usual).
RecordingDriver::Hook FailDevice(int32_t openStatus, int32_t registerStatus, int32_t closeStatus = 0) {
    // Captures by copy, because the driver keeps the hook after this function has returned. An
    // empty result leaves the answer to the recording driver.
    return [=](uint32_t code, uint32_t, void* record) -> std::optional<int32_t> {
        if (code != CTL_DEVICE) return std::nullopt;
        // The record has this layout only for CTL_DEVICE, hence the check of the code first.
        switch (static_cast<DeviceControlRequest*>(record)->op) {
            case DEVICE_OP_OPEN: return openStatus;
            case DEVICE_OP_REGISTER: return registerStatus;
            default: return closeStatus;
        }
    };
}

class DeviceStartupTest : public InputsTest {};

TEST_F(DeviceStartupTest, FirstStartUpOpensRegistersConfiguresAndReads) {
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), 0);
    EXPECT_EQ(console.Text(), StartInputsConsole());
    std::vector<std::string> requests = TakeRequestTexts();
    std::vector<std::string> expected = Concat({kOpenRequest, kRegisterRequest}, StartInputsRequestTexts());
    // Must come before the resize, which would otherwise pad a short list with empty strings.
    ASSERT_GE(requests.size(), expected.size());
    requests.resize(expected.size());  // the outputs' start follows
    EXPECT_THAT(requests, ElementsAreArray(expected));
    EXPECT_EQ(State().deviceOpen.load(), 1);
    EXPECT_THAT(TraceMessages(), IsEmpty());
}

TEST_F(DeviceStartupTest, LaterStartUpRepeatsOnlyTheInputPart) {
    Init();
    TakeRequestTexts();
    // Moves every port away from 5, so the start-up below has something to put back.
    DebounceSet(10);
    TakeRequestTexts();
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), 0);
    EXPECT_EQ(console.Text(), StartInputsConsole());
    // The whole list is compared here, not just its beginning, so a second start of the outputs
    // would fail as well.
    EXPECT_THAT(TakeRequestTexts(), ElementsAreArray(StartInputsRequestTexts()))
        << "no device request, every port back to debounce 5";
}

int RegisterRequests(const std::vector<DriverRequest>& requests) {
    int registrations = 0;
    for (const DriverRequest& r : requests) registrations += r.Device().op == DEVICE_OP_REGISTER;
    return registrations;
}

// The process whose callback the driver calls dies: a process that keeps a
// lamp thread (this one) registers its own, without opening the device again,
// and reads the inputs, which changed while nobody heard of it.
TEST_F(DeviceStartupTest, EventsOfAProcessThatDiedAreTakenOverWithoutOpeningAgain) {
    Init();
    Driver().ClearRequests();
    // Changed after the start-up read the ports, so the image is out of date until somebody reads
    // again. The top bit of 0x7F is clear, which the check of bit 31 below looks for.
    Driver().SetInputPort(0, 0x7F);
    std::thread([this] {
        // The seat is held before it goes on record, so no owner check can find the record naming
        // a seat that was never taken.
        uint16_t seat = frame::ClaimOwnerSeat(frame::OwnerKind::kProcess, 0).seat;
        frame::StateLockGuard hold;
        State().eventReceiverSeat.store(seat);
    }).join();             // a thread that ends holding its seat: lost, as a killed process's
    frame::CheckOwners();  // or this process's lamp thread, whichever looks first
    auto device = Driver().RequestsOf(CTL_DEVICE);
    // Exactly one device request, the registration: an open would make it two.
    ASSERT_EQ(device.size(), 1u);
    EXPECT_EQ(device[0].Device().op, uint32_t{DEVICE_OP_REGISTER});
    EXPECT_EQ(device[0].Device().callback, Callback());
    EXPECT_EQ(State().eventReceiverSeat.load(), outputs::LampThreadSeat());
    EXPECT_EQ(State().inputWord.load() >> 31, 0u) << "the inputs read again";
    EXPECT_EQ(State().deviceOpen.load(), 1);
    // The record now names a living seat, so a second check finds nothing to do.
    frame::CheckOwners();
    EXPECT_EQ(Driver().RequestsOf(CTL_DEVICE).size(), 1u) << "registered once";
}

// What a start-up killed before its receiver was on record, or a receiver that
// died, leaves owed, and what a process that keeps a lamp thread (this one)
// then sends when its owner check finds it: its receiver goes on record last.
struct OwedCase {
    const char* name;
    // The mark stored in eventReceiverSeat in place of a seat number.
    uint16_t record;
    uint8_t deviceOpen;
    // An open is owed only if the start-up was cut short while the device still counted as closed.
    bool opens;
    // False means that only the four port reads follow and the debounce settings stay as they are.
    bool configuresInputs;
};

std::ostream& operator<<(std::ostream& out, const OwedCase& c) { return out << c.name; }

class OwedEventsTest : public InputsTest, public ::testing::WithParamInterface<OwedCase> {};

TEST_P(OwedEventsTest, OwnerCheckDoesWhatIsOwedAndPutsItsReceiverOnRecord) {
    const OwedCase& c = GetParam();
    Init();
    // A value other than the start-up's 5, so sending the configuration again is a real change to
    // the ports.
    DebounceSet(9);
    ConsoleCapture console;
    {
        // This check, not the lamp thread's.
        frame::StateLockGuard hold;
        // The marks, the emptied record and the check share one hold of the state lock. Released
        // in between, the lamp thread could do the owed work first and its requests would be lost
        // or counted twice.
        State().eventReceiverSeat.store(c.record);
        State().deviceOpen.store(c.deviceOpen);
        TakeRequestTexts();
        frame::CheckOwners();
    }
    std::vector<std::string> expected;
    if (c.opens) expected.push_back(kOpenRequest);
    expected.push_back(kRegisterRequest);
    std::vector<std::string> inputs = StartInputsRequestTexts();
    // The input part is 15 configuration requests and then 4 reads, so dropping all but the last
    // four leaves the reads.
    if (!c.configuresInputs) inputs.erase(inputs.begin(), inputs.end() - 4);  // the four port reads
    expected.insert(expected.end(), inputs.begin(), inputs.end());
    EXPECT_THAT(TakeRequestTexts(), ElementsAreArray(expected));
    EXPECT_EQ(console.Text(), c.configuresInputs ? StartInputsConsole() : "");
    EXPECT_EQ(State().eventReceiverSeat.load(), outputs::LampThreadSeat());
    EXPECT_EQ(State().deviceOpen.load(), 1);
    frame::CheckOwners();
    EXPECT_THAT(TakeRequestTexts(), IsEmpty()) << "done once";
}

// With 19 input requests in full, the three cases expect 21 requests (open, register, inputs), 20
// (register, inputs) and 5 (register, four reads).
INSTANTIATE_TEST_SUITE_P(
    Records, OwedEventsTest,
    ::testing::Values(OwedCase{"startUpCutBeforeTheOpenWasKnown", device::kStartUpOwed, 0, true, true},
                      OwedCase{"startUpCutAfterTheOpen", device::kStartUpOwed, 1, false, true},
                      OwedCase{"receiverLost", device::kReceiverLost, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A receiver that leaves in order hands the events on the same way; with no
// process left that keeps a lamp thread, the next start-up takes them.
TEST_F(DeviceStartupTest, ReceiverThatLeavesHandsTheEventsToTheNextStartUp) {
    Init();
    // Ending the lamp thread in order leaves the same mark as a receiver that died, so whoever
    // comes next treats both alike.
    outputs::StopLampThread();
    EXPECT_EQ(State().eventReceiverSeat.load(), device::kReceiverLost);
    Driver().ClearRequests();
    frame::CheckOwners();
    EXPECT_EQ(RegisterRequests(Driver().Requests()), 0) << "nobody here can keep them";
    // The device still counts as open, yet this start-up registers, because the mark says that the
    // events have no receiver.
    Init();
    EXPECT_EQ(RegisterRequests(Driver().Requests()), 1);
    EXPECT_EQ(State().eventReceiverSeat.load(), outputs::LampThreadSeat());
    DeviceDeinit();
    // A shutdown leaves no receiver on purpose, a different mark from a lost one, which would ask
    // for a new registration.
    EXPECT_EQ(State().eventReceiverSeat.load(), device::kNoReceiver);
}

TEST_F(DeviceStartupTest, FailedInputConfigurationIsShownAndChangesNoResult) {
    // Only configuration requests fail; the device requests and the port reads are answered as
    // usual.
    Driver().SetHook([](uint32_t code, uint32_t, void*) -> std::optional<int32_t> {
        if (code == CTL_INPUT_CONFIG) return 0x1F;
        return std::nullopt;
    });
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), 0);
    EXPECT_EQ(console.Text(), StartInputsConsole("0x1F"));
    EXPECT_EQ(Driver().RequestsOf(CTL_PORT).size(), 4u) << "the inputs are read all the same";
}

struct DeviceFailureCase {
    const char* name;
    int32_t openStatus;
    int32_t registerStatus;
    // 1 for a failed open, 2 for a failed registration. A later failure replaces an earlier one,
    // so both together give 2, while the trace keeps both lines in order.
    int32_t expectedResult;
    std::vector<std::string> expectedTrace;
};

std::ostream& operator<<(std::ostream& out, const DeviceFailureCase& c) { return out << c.name; }

class DeviceFailureTest : public InputsTest, public ::testing::WithParamInterface<DeviceFailureCase> {};

TEST_P(DeviceFailureTest, ReportsTheLastFailureAndIsNotRepeatedUntilAClose) {
    const DeviceFailureCase& c = GetParam();
    Driver().SetHook(FailDevice(c.openStatus, c.registerStatus));
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), c.expectedResult);
    EXPECT_EQ(console.Text(), StartInputsConsole()) << "the inputs start all the same";
    EXPECT_THAT(TraceMessages(), ElementsAreArray(c.expectedTrace));
    std::vector<std::string> requests = TakeRequestTexts();
    // Guards the iterator arithmetic below, which needs two elements. The registration is expected
    // even after a failed open.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_THAT(std::vector(requests.begin(), requests.begin() + 2), ElementsAre(kOpenRequest, kRegisterRequest));

    // The failing hook is still in place, so a result of 0 is possible only because no device
    // request is sent again.
    EXPECT_EQ(Init(), 0) << "the device counts as open";
    EXPECT_THAT(Driver().RequestsOf(CTL_DEVICE), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Statuses, DeviceFailureTest,
                         ::testing::Values(DeviceFailureCase{"openFails", 5, 0, 1, {kDriverTrace}},
                                           DeviceFailureCase{"registrationFails", 0, -1, 2, {kCallbackTrace}},
                                           DeviceFailureCase{"bothFail", 5, 6, 2, {kDriverTrace, kCallbackTrace}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceStartupTest, ShutdownOfAClosedDeviceDoesNothing) {
    // Before any start-up; the call at the end covers the other closed state, after a shutdown.
    EXPECT_EQ(DeviceDeinit(), 0);
    Init();
    EXPECT_EQ(DeviceDeinit(), 0);
    TakeRequestTexts();
    EXPECT_EQ(DeviceDeinit(), 0);
    EXPECT_THAT(TakeRequestTexts(), IsEmpty());
    EXPECT_THAT(TraceMessages(), IsEmpty());
}

TEST_F(DeviceStartupTest, ShutdownClosesOnceAndLeavesTheInputImage) {
    // Gives the image a value of its own, so an image reset by the shutdown would show.
    Driver().SetInputPort(2, 0x0F);
    Init();
    TakeRequestTexts();
    uint32_t word = InputWord();
    EXPECT_EQ(DeviceDeinit(), 0);
    EXPECT_THAT(TakeRequestTexts(), ElementsAre(kCloseRequest));
    EXPECT_EQ(State().deviceOpen.load(), 0);
    EXPECT_EQ(InputWord(), word);
    EXPECT_EQ(State().latchedInputWord.load(), word);
}

TEST_F(DeviceStartupTest, FailedCloseIsReportedAndTheDeviceCountsAsClosed) {
    Init();
    TakeRequestTexts();
    // Open and register are answered with 0 and only the close fails, with status 9.
    Driver().SetHook(FailDevice(0, 0, 9));
    EXPECT_EQ(DeviceDeinit(), 1);
    EXPECT_THAT(TraceMessages(), ElementsAre(kDriverTrace));
    EXPECT_EQ(State().deviceOpen.load(), 0);
    // Without the hook the next start-up can succeed; it must send the whole device part, since
    // the failed close still cleared deviceOpen.
    Driver().SetHook(nullptr);
    TakeRequestTexts();
    EXPECT_EQ(Init(), 0);
    std::vector<std::string> requests = TakeRequestTexts();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_THAT(std::vector(requests.begin(), requests.begin() + 2), ElementsAre(kOpenRequest, kRegisterRequest))
        << "opened and registered again";
}

std::string DebounceText(uint32_t portMask, uint8_t debounce) {
    return InputConfigText({INPUT_CMD_DEBOUNCE, portMask, 0, 0, debounce, 0, 0});
}

TEST_F(DeviceStartupTest, DebounceSetSendsTheLowByteToEveryConfiguredPort) {
    ConsoleCapture console;
    // 300 is 0x12C, and its low byte 0x2C is the 44 expected below.
    DebounceSet(300);
    std::vector<std::string> expected;
    std::string lines;
    for (int p = 0; p < 14; ++p) {
        // One request for each port with a single mask bit, from 0x1 for port 0 to 0x2000 for port
        // 13.
        expected.push_back(DebounceText(1u << p, 44));
        lines += "Setting debounce of all intput ports,res= 0x0\r\n";
    }
    EXPECT_THAT(TakeRequestTexts(), ElementsAreArray(expected)) << "sent without the device open";
    EXPECT_EQ(console.Text(), lines);
}

struct DebouncePortCase {
    int32_t port;
    int32_t value;
    int32_t status;
    // The bit is 1 << (port & 31): 35 gives 3 and mask 0x8, -1 gives 31 and mask 0x80000000.
    uint32_t expectedMask;
    uint8_t expectedDebounce;
    const char* expectedLine;
};

std::ostream& operator<<(std::ostream& out, const DebouncePortCase& c) { return out << "port " << c.port; }

class DebouncePortTest : public InputsTest, public ::testing::WithParamInterface<DebouncePortCase> {};

TEST_P(DebouncePortTest, SelectsThePortByItsLowFiveBitsAndPrintsItUnchanged) {
    const DebouncePortCase& c = GetParam();
    // Answers every request with the case's status. The status is captured by value, so the hook
    // does not depend on the parameter.
    Driver().SetHook([status = c.status](uint32_t, uint32_t, void*) -> std::optional<int32_t> { return status; });
    ConsoleCapture console;
    DebounceSetPort(c.port, c.value);
    EXPECT_THAT(TakeRequestTexts(), ElementsAre(DebounceText(c.expectedMask, c.expectedDebounce)));
    EXPECT_EQ(console.Text(), c.expectedLine);
}

// The printed port is the caller's number, so 35 and -1 appear as given although their masks are
// reduced. In the last case 0x1FF is cut to 0xFF, and status -2 is printed as unsigned 32-bit hex.
INSTANTIATE_TEST_SUITE_P(
    Ports, DebouncePortTest,
    ::testing::Values(DebouncePortCase{3, 10, 0, 0x8, 10, "Setting debounce intput port 3, res = 0x0\r\n"},
                      DebouncePortCase{35, 10, 0, 0x8, 10, "Setting debounce intput port 35, res = 0x0\r\n"},
                      DebouncePortCase{-1, 10, 0, 0x80000000, 10, "Setting debounce intput port -1, res = 0x0\r\n"},
                      DebouncePortCase{20, 0x1FF, -2, 0x100000, 0xFF,
                                       "Setting debounce intput port 20, res = 0xFFFFFFFE\r\n"}));

class StubDriverStartupTest : public NoDriverLibraryTest {};

TEST_F(StubDriverStartupTest, StartUpWithoutTheDriverSucceedsAndTracesEveryRequest) {
    ConsoleCapture console;
    EXPECT_EQ(DeviceInit(), 0);
    EXPECT_EQ(console.Text(), StartInputsConsole());
    std::string trace = TraceText();
    std::size_t lines = 0;
    // Each search starts one character after the last match, so every occurrence is counted once.
    for (std::size_t at = trace.find("ERROR QMX Library not loaded\r\n"); at != std::string::npos;
         at = trace.find("ERROR QMX Library not loaded\r\n", at + 1)) {
        ++lines;
    }
    // Open and register, then 15 input configurations, then 4 port reads: 21 lines. The match is
    // exact, so any further request traced during start-up would fail it.
    EXPECT_EQ(lines, 2u + 15u + 4u);
}

// Start-up takes the state lock before the driver lock, as every other
// operation does: a thread that holds the state lock and keeps making requests
// while a start-up begins must not meet a start-up holding the driver lock.
TEST_F(DeviceStartupTest, StartUpWaitsForTheStateLockBeforeTakingTheDriverLock) {
    // Starts at -1 so that the 0 checked below can come only from a start-up that finished.
    int32_t result = -1;
    EXPECT_TRUE(RunsBesideAStateLockHolderMakingRequests([&] { result = DeviceInit(); })) << "lock-order deadlock";
    EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace vorn::test
