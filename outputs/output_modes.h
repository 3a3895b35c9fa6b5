// Output modes: each output off, on, or flashing with a blink generator.
#ifndef VORN_OUTPUTS_OUTPUT_MODES_H
#define VORN_OUTPUTS_OUTPUT_MODES_H

#include <cstdint>

namespace vorn::outputs {

constexpr uint8_t kModeOff = 0;
constexpr uint8_t kModeOn = 1;
constexpr uint8_t kModeFlashing = 0x08;  // bits 0..2 generator, bit 7 phase
constexpr uint16_t kAllOutputs = 255;

// The number names one output, 1..32: not "all" (255) nor "none" (4095).
constexpr bool NamesOneOutput(uint32_t output) { return output >= 1 && output <= 32; }

// Stores `mode` for output number `output` (its low 16 bits: 1..32, or 255 for
// all; any other value names none). No lock: each mode byte is stored whole.
void SetMode(int32_t output, uint8_t mode);

// OutputOn/OutputOff: stores the steady mode, then composes and writes the
// outputs at once. The one way the host, the meters and the payouts switch an
// output.
void SwitchOutput(int32_t output, bool on);

// The logical output word the modes and generators ask for.
uint32_t ComposeOutputWord();

// Composes the word and writes it if it differs from the current one. Takes
// the state lock; callers may hold it.
void RefreshOutputs();

}  // namespace vorn::outputs

#endif
