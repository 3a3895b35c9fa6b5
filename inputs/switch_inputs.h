// The switch input image: counters, latch and the queries on them.
#ifndef VORN_INPUTS_SWITCH_INPUTS_H
#define VORN_INPUTS_SWITCH_INPUTS_H

#include <cstdint>

namespace vorn::inputs {

// Returns the latch and re-arms the bits in mask to the inputs' present level.
uint32_t TakeLatchedInputs(uint32_t mask);

// 1 if the switch named by `code` (number, 0x4000 latched, 0x8000 inverted) is made.
uint8_t ReadSwitchCode(int32_t code);

}  // namespace vorn::inputs

#endif
