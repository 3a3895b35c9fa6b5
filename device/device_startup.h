// The board's device as a whole: start-up opens it and registers the event
// callback (once per machine), then starts the inputs and the outputs;
// shutdown closes it.
#ifndef VORN_DEVICE_DEVICE_STARTUP_H
#define VORN_DEVICE_DEVICE_STARTUP_H

#include <cstdint>

namespace vorn::device {

constexpr int32_t kInitDone = 0;
constexpr int32_t kInitOpenFailed = 1;
constexpr int32_t kInitRegistrationFailed = 2;
constexpr int32_t kInitUnguarded = 3;

// Under both locks: opens the device and registers OnDriverEvent once per
// machine, then starts the inputs and the outputs. 0, or 1 when the open
// failed, or 2 when the registration failed, or 3 when this process got no
// lamp thread (no owner seat free): it cannot watch the machine, and nobody
// could tell when it is gone.
int32_t InitDevice();
// Under both locks: closes the device if it is open. 1 when the close failed.
int32_t DeinitDevice();

}  // namespace vorn::device

#endif
