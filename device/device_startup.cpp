#include "device/device_startup.h"

#include "frame/frame.h"
#include "frame/logging.h"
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

int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback = nullptr) {
    DeviceControlRequest request{};
    request.op = op;
    request.callback = callback;
    return frame::CallDriver(CTL_DEVICE, ACCESS_SET, &request);
}

int32_t OpenAndRegister() {
    int32_t result = kInitDone;
    if (SendDeviceRequest(DEVICE_OP_OPEN) != 0) {
        frame::LogTrace("Please Check Device Driver \r\n");
        result = kInitOpenFailed;
    }
    if (SendDeviceRequest(DEVICE_OP_REGISTER, inputs::OnDriverEvent) != 0) {
        frame::LogTrace("Please Check Callback function \r\n");
        result = kInitRegistrationFailed;
    }
    return result;
}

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
    inputs::StartInputs();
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
    state.deviceOpen.store(0, kRelaxed);
    return result;
}

}  // namespace vorn::device
