// The switch input image: the current word, transition counters, the latch,
// and the queries on them. Input port p is byte 3-p of the word; a bit of 0
// means the switch is made.
#ifndef VORN_INPUTS_SWITCH_INPUTS_H
#define VORN_INPUTS_SWITCH_INPUTS_H

#include <cstdint>

#include "inputs/input_event_queue.h"

namespace vorn::inputs {

// A switch code: the switch number 1..32 in the low bits, with flags.
constexpr int32_t kNumberMask = 0x3FFF;
constexpr int32_t kLatchedFlag = 0x4000;
constexpr int32_t kInvertedFlag = 0x8000;

// The code names one of the 32 inputs (flags allowed, nothing above them).
constexpr bool NamesOneInput(uint32_t code) {
    uint32_t number = code & kNumberMask;
    return code <= 0xFFFFu && number >= 1 && number <= 32;
}

// Reads the four input ports into the image (a port whose read fails keeps its
// byte) and lets the latch take it. Counters are the caller's. Takes the state lock.
uint32_t ReadInputPorts();

// Counts every bit that changed since the last count. Takes the state lock.
void UpdateSwitchCounters();

// Returns the latch and re-arms the bits in mask to the inputs' present level.
// Takes the state lock.
uint32_t TakeLatchedInputs(uint32_t mask);

// 1 if the switch named by `code` (number, 0x4000 latched, 0x8000 inverted) is
// made. Takes the state lock.
uint8_t ReadSwitchCode(int32_t code);

// One reading of a switch code with what the input's counters know, all from
// one hold of the state lock, for a caller that follows the switch and must
// not miss a pulse that came and went between two of its readings.
struct CountedReading {
    uint8_t made;         // what ReadSwitchCode(code) gives
    bool counted;         // the code names one of the 32 inputs; else the rest is `made` and 0s
    uint8_t madeNow;      // the input's present level as the code reads it, unlatched
    uint32_t madeEdges;   // changes of the input to the level the code reads as made
    uint32_t openEdges;   // changes of the input to the other level
    uint64_t changeTick;  // tick at which the input's present level reached the image
};
CountedReading ReadSwitchCounted(int32_t code);

// Applies the driver's events of one input, as if each had come on its own:
// the level, the counters and the latch. Caller holds the state lock.
void ApplyInputRun(unsigned bit, InputRun run);

}  // namespace vorn::inputs

#endif
