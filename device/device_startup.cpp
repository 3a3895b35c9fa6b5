#include "device/device_startup.h"

#include "device/driver_requests.h"
#include "device/event_receiver.h"
#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/driver_events.h"
#include "inputs/input_config.h"
#include "outputs/output_startup.h"

namespace vorn::device {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Device start-up and shutdown hold the driver lock across their requests,
// taken after the state lock and let go before it.
class DriverLockGuard {
public:
    DriverLockGuard() { frame::AcquireDriverLock(); }
    ~DriverLockGuard() { frame::ReleaseDriverLock(); }
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;
};

int32_t OpenAndRegister(bool& registered) {
    int32_t result = kInitDone;
    if (SendDeviceRequest(DEVICE_OP_OPEN) != 0) {
        frame::LogTrace("Please Check Device Driver \r\n");
        result = kInitOpenFailed;
    }
    registered = SendDeviceRequest(DEVICE_OP_REGISTER, inputs::OnDriverEvent) == 0;
    if (!registered) {
        frame::LogTrace("Please Check Callback function \r\n");
        result = kInitRegistrationFailed;
    }
    return result;
}

// Said where the game's developer and the technician look; its payouts and
// meter additions are refused meanwhile.
int32_t ReportUnguarded() {
    frame::LogStderr("LibVorn: DeviceInit: no owner seat is free for this process (%u in use on the machine)\n",
                     platform::kOwnerSeatCount);
    frame::LogTrace("DeviceInit: no owner seat is free for this process \r\n");
    return kInitUnguarded;
}

}  // namespace

int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback) {
    DeviceControlRequest request{};
    request.op = op;
    request.callback = callback;
    return frame::CallDriver(CTL_DEVICE, ACCESS_SET, &request);
}

int32_t InitDevice() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard stateHold;
    DriverLockGuard driverHold;
    // What processes that died left (a lamp thread, a registration) is
    // repaired before it is believed.
    frame::CheckOwners();
    int32_t result = kInitDone;
    bool registered = false;
    if (!state.deviceOpen.load(kRelaxed)) {
        result = OpenAndRegister(registered);
        // Set whatever the requests did: only a close lets them be sent again.
        state.deviceOpen.store(1, kRelaxed);
    }
    inputs::StartInputs();
    if (!outputs::StartOutputs()) result = ReportUnguarded();
    // With its lamp thread started, this process can be told apart once gone.
    if (registered) RecordThisProcessAsReceiver();
    TakeOverEventsIfLost();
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
    state.deviceOpen.store(0, kRelaxed);
    ForgetReceiver();
    return result;
}

}  // namespace vorn::device
