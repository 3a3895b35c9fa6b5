// The input image's change sequence: a word of the shared block that moves on
// with every update of the image (levels, counters, latch by an input), in any
// process, and that threads of every process can sleep on until it does.
#ifndef VORN_INPUTS_INPUT_CHANGES_H
#define VORN_INPUTS_INPUT_CHANGES_H

#include <cstdint>

namespace vorn::inputs {

// The sequence now. An image read under the state lock after this load is at
// least as new as the sequence says.
uint32_t InputChangeSequence();

// Sleeps while the sequence is still `seen`, at most until the tick counter
// reads `dueTick` (UINT64_MAX: no limit). May return early.
void WaitForInputChange(uint32_t seen, uint64_t dueTick);

// Moves the sequence on and wakes its sleepers: after every update of the
// image, and for a sleeper that has to look again without one (a stop request).
void AdvanceInputChanges();

}  // namespace vorn::inputs

#endif
