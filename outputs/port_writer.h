// The one way outputs reach the board: the levels last sent, inversion, and a
// driver request for each byte that changed.
#ifndef VORN_OUTPUTS_PORT_WRITER_H
#define VORN_OUTPUTS_PORT_WRITER_H

#include <cstdint>

namespace vorn::outputs {

// The logical output word (1 = on): the levels last sent, inversion undone.
uint32_t LogicalOutputWord();

// Sends each byte of logicalWord (after inversion) that differs from the levels
// last sent, in ascending port order. Takes the state lock; callers may hold it.
void WriteOutputWord(uint32_t logicalWord);

// Sends every byte of the levels last sent once more, whatever the board may
// have: after a writer died between storing a byte and sending it, the board
// agrees with the image again. Takes the state lock.
void ResendOutputWord();

// Replaces bits `mask` of the logical word by those of `value` and writes it,
// all under one hold of the state lock, so concurrent changes are not lost.
void WriteLogicalBits(uint32_t mask, uint32_t value);

// Sends output `output`'s port with that output at its off level and the others
// as last sent, through the driver lock alone, changing no image: for a motor
// that must stop while a frozen process holds the state lock. The next holder
// of the state lock brings image and board together again.
void SendOutputOffWithoutStateLock(uint16_t output);

void SetInvertAll(bool invert);
void SetInvertOutput(uint32_t outputIndex, bool invert);

}  // namespace vorn::outputs

#endif
