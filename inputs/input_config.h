// The driver's input configuration: the ports enabled at start-up and their
// debounce.
#ifndef VORN_INPUTS_INPUT_CONFIG_H
#define VORN_INPUTS_INPUT_CONFIG_H

#include <cstdint>

namespace vorn::inputs {

// Enables the configured input ports with debounce 5 and takes a first reading
// of the switches. Takes the state lock.
void StartInputs();

// Sets the debounce of every configured input port / of port `port & 31`.
// Each takes the state lock for all its requests and lines.
void SetDebounceOfAllPorts(uint8_t value);
void SetDebounceOfPort(int32_t port, uint8_t value);

}  // namespace vorn::inputs

#endif
