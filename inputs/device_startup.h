// Opening and closing the board's device, the input configuration of start-up,
// and the input debounce.
#ifndef VORN_INPUTS_DEVICE_STARTUP_H
#define VORN_INPUTS_DEVICE_STARTUP_H

#include <cstdint>

namespace vorn::inputs {

constexpr int32_t kInitDone = 0;
constexpr int32_t kInitOpenFailed = 1;
constexpr int32_t kInitRegistrationFailed = 2;

// Under both locks: opens the device and registers OnDriverEvent once per
// machine, then starts the inputs and the outputs. 0, or 1 when the open
// failed, or 2 when the registration failed.
int32_t InitDevice();
// Under both locks: closes the device if it is open. 1 when the close failed.
int32_t DeinitDevice();

// Enables the configured input ports with debounce 5 and takes a first reading
// of the switches. Takes the state lock.
void StartInputs();

// Sets the debounce of every configured input port / of port `port & 31`.
// Each takes the state lock for all its requests and lines.
void SetDebounceOfAllPorts(uint8_t value);
void SetDebounceOfPort(int32_t port, uint8_t value);

}  // namespace vorn::inputs

#endif
