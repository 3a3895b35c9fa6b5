// The device-level driver requests of start-up, shutdown and the events'
// registration.
#ifndef VORN_DEVICE_DRIVER_REQUESTS_H
#define VORN_DEVICE_DRIVER_REQUESTS_H

#include <cstdint>

#include "driver/driver_records.h"

namespace vorn::device {

// One CTL_DEVICE request with `op` (and `callback` for a registration).
int32_t SendDeviceRequest(uint32_t op, DriverEventCallback callback = nullptr);

// Under the state lock. The open, with its trace line when refused; the device
// counts as open whatever the driver answered (only a close lets the open be
// sent again). False when refused.
bool OpenDevice();
// The registration of this process's OnDriverEvent, with its trace line when
// refused. False when refused.
bool RegisterEvents();

}  // namespace vorn::device

#endif
