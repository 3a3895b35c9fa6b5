#include "device/driver_requests.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "inputs/driver_events.h"

namespace vorn::device {

int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback) {
    DeviceControlRequest request{};
    request.op = op;
    request.callback = callback;
    return frame::CallDriver(CTL_DEVICE, ACCESS_SET, &request);
}

bool OpenDevice() {
    const bool opened = SendDeviceRequest(DEVICE_OP_OPEN) == 0;
    frame::State().deviceOpen.store(1, std::memory_order_relaxed);
    if (!opened) frame::LogTrace("Please Check Device Driver \r\n");
    return opened;
}

bool RegisterEvents() {
    if (SendDeviceRequest(DEVICE_OP_REGISTER, inputs::OnDriverEvent) == 0) return true;
    frame::LogTrace("Please Check Callback function \r\n");
    return false;
}

}  // namespace vorn::device
