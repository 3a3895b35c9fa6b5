// The five blink generators that flashing outputs follow. Each flips its phase
// every `reload` steps; the lamp thread is the only one that steps them.
#ifndef VORN_OUTPUTS_BLINK_GENERATORS_H
#define VORN_OUTPUTS_BLINK_GENERATORS_H

#include <cstdint>

namespace vorn::outputs {

// Steps per phase of generators 0..4: each of 0..3 runs at half the rate of
// the one before it, generator 4 on its own.
constexpr uint8_t kGeneratorReloads[] = {2, 4, 8, 16, 27};

// Reloads every generator, with counter 1 and phase 0, so the first step flips
// them all. Caller holds the state lock (device start-up).
void LoadGenerators();

// One step of every generator: counter down, and at 0 flip the phase and
// reload. Lock-free: each generator byte is written whole.
void StepGenerators();

// The phase (0 or 1) of generator g; generators 5..7 name no entry and stay at 0.
uint8_t GeneratorPhase(unsigned g);

}  // namespace vorn::outputs

#endif
