/*
 * Opens and closes the driver's device, enables the inputs and sets their debounce, all by
 * requests through frame::CallDriver. InitDevice and DeinitDevice share the deviceOpen flag in the
 * shared state, which decides whether open, register and close requests are sent at all.
 * InitDevice goes on to start the inputs and outputs whatever those requests returned. StartInputs
 * configures the ports before it reads them, so the switch image is first filled from ports
 * already set up.
 */
#include "inputs/device_startup.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "inputs/driver_events.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"

namespace vorn::inputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kConfiguredPorts = 14;
// (1 << 14) - 1 is 0x3FFF: one bit for each of ports 0 to 13.
constexpr uint32_t kConfiguredPortMask = (1u << kConfiguredPorts) - 1;
constexpr uint8_t kStartDebounce = 5;

// Device start-up and shutdown hold the driver lock across their requests,
// taken after the state lock and let go before it.
class DriverLockGuard {
public:
    DriverLockGuard() { frame::AcquireDriverLock(); }
    ~DriverLockGuard() { frame::ReleaseDriverLock(); }
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;
};

int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback = nullptr) {
    DeviceControlRequest request{};
    request.op = op;
    request.callback = callback;
    return frame::CallDriver(CTL_DEVICE, ACCESS_SET, &request);
}

// Overwrites three fields of the caller's record and sends the rest as it stands. `port` must be
// 0..31, since a wider shift of a 32-bit value is undefined; port 3 gives the mask 8.
int32_t SendDebounce(InputConfigRequest& request, int port, uint8_t value) {
    request.command = INPUT_CMD_DEBOUNCE;
    request.portMask = 1u << port;
    request.debounce = value;
    return frame::CallDriver(CTL_INPUT_CONFIG, ACCESS_SET, &request);
}

int32_t OpenAndRegister() {
    int32_t result = kInitDone;
    if (SendDeviceRequest(DEVICE_OP_OPEN) != 0) {
        frame::LogTrace("Please Check Device Driver \r\n");
        result = kInitOpenFailed;
    }
    // Registration is tried even after a failed open, and its failure replaces the earlier result:
    // when both fail, the caller gets 2.
    if (SendDeviceRequest(DEVICE_OP_REGISTER, OnDriverEvent) != 0) {
        frame::LogTrace("Please Check Callback function \r\n");
        result = kInitRegistrationFailed;
    }
    return result;
}

// Statuses are printed as unsigned hexadecimal.
unsigned AsHex(int32_t status) { return static_cast<unsigned>(status); }

}  // namespace

int32_t InitDevice() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard stateHold;
    DriverLockGuard driverHold;
    int32_t result = kInitDone;
    if (!state.deviceOpen.load(kRelaxed)) {
        result = OpenAndRegister();
        // Set whatever the requests did: only a close lets them be sent again.
        state.deviceOpen.store(1, kRelaxed);
    }
    // Reached on a repeated call too: with the device already open, the inputs and outputs are
    // started again and the result is 0.
    StartInputs();
    outputs::StartOutputs();
    return result;
}

int32_t DeinitDevice() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard stateHold;
    DriverLockGuard driverHold;
    if (!state.deviceOpen.load(kRelaxed)) return 0;
    int32_t result = 0;
    if (SendDeviceRequest(DEVICE_OP_CLOSE) != 0) {
        frame::LogTrace("Please Check Device Driver \r\n");
        result = 1;
    }
    // Cleared even when the close request failed, so the next InitDevice sends open and register
    // again.
    state.deviceOpen.store(0, kRelaxed);
    return result;
}

void StartInputs() {
    // InitDevice already holds this lock when it calls here, so the lock has to nest within one
    // thread.
    frame::StateLockGuard hold;
    // One record for all fifteen requests: the debounce requests go out with
    // the enable request's fields still set.
    InputConfigRequest request{};
    request.command = INPUT_CMD_ENABLE;
    request.portMask = kConfiguredPortMask;
    request.enable = 1;
    request.bitMask = 0xFF;
    int32_t status = frame::CallDriver(CTL_INPUT_CONFIG, ACCESS_SET, &request);
    frame::LogConsole("Enable all intput ports,res= 0x%X\r\n", AsHex(status));
    for (int port = 0; port < kConfiguredPorts; ++port) {
        status = SendDebounce(request, port, kStartDebounce);
        frame::LogConsole("Setting debounce of all input ports %d,res= 0x%X\r\n", request.debounce, AsHex(status));
    }
    // The reading comes first because UpdateSwitchCounters compares the image with the word it
    // last counted; inputs that differ from that word are counted as changes at start-up.
    ReadInputPorts();
    UpdateSwitchCounters();
}

void SetDebounceOfAllPorts(uint8_t value) {
    frame::StateLockGuard hold;
    for (int port = 0; port < kConfiguredPorts; ++port) {
        // A fresh record for each port: unlike in StartInputs, no enable fields travel with the
        // debounce.
        InputConfigRequest request{};
        int32_t status = SendDebounce(request, port, value);
        frame::LogConsole("Setting debounce of all intput ports,res= 0x%X\r\n", AsHex(status));
    }
}

void SetDebounceOfPort(int32_t port, uint8_t value) {
    frame::StateLockGuard hold;
    InputConfigRequest request{};
    // The mask keeps the shift in SendDebounce within 32 bits: port 33 sets the debounce of port
    // 1.
    int32_t status = SendDebounce(request, port & 31, value);
    frame::LogConsole("Setting debounce intput port %d, res = 0x%X\r\n", port, AsHex(status));
}

}  // namespace vorn::inputs
