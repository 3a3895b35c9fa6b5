// The device-level driver requests of start-up, shutdown and the events'
// registration.
#ifndef VORN_DEVICE_DRIVER_REQUESTS_H
#define VORN_DEVICE_DRIVER_REQUESTS_H

#include <cstdint>

#include "driver/driver_records.h"

namespace vorn::device {

// One CTL_DEVICE request with `op` (and `callback` for a registration).
int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback = nullptr);

}  // namespace vorn::device

#endif
