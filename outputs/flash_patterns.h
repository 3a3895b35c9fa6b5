// Flash patterns: a loop of up to 64 on/off steps per output, one step per
// lamp-thread cycle. A step sets its output on the board until the next
// refresh recomposes the word from the output modes.
#ifndef VORN_OUTPUTS_FLASH_PATTERNS_H
#define VORN_OUTPUTS_FLASH_PATTERNS_H

#include <cstdint>

namespace vorn::outputs {

// Gives entry `index` (output index+1) a pattern of `length` steps, played
// from step 0: bit k of bitsLow is step k, bit k of bitsHigh step 32+k, and
// steps from 64 on are off. Length 0 removes the pattern. Indexes of 32 or
// more name no entry. Takes the state lock.
void SetFlashPattern(uint32_t index, uint32_t length, uint32_t bitsLow, uint32_t bitsHigh);

// Ends the pattern of entry `index` (its low 16 bits; 32 or more: none);
// position and bits stay. Takes the state lock.
void ClearFlashPattern(uint32_t index);

// Plays the next step of every pattern onto the logical output word and
// writes the word if that changed it. Takes the state lock.
void StepFlashPatterns();

}  // namespace vorn::outputs

#endif
