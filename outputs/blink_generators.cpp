/*
 * Counts each generator down once per step, flips its phase when the count runs out and starts
 * again from its reload value. All of it lives in the shared state, where flashing outputs read
 * only the phase.
 */
#include "outputs/blink_generators.h"

#include "frame/frame.h"

namespace vorn::outputs {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
static_assert(sizeof kGeneratorReloads == kGeneratorCount);
}  // namespace

void LoadGenerators() {
    for (int g = 0; g < kGeneratorCount; ++g) {
        BlinkGenerator& generator = frame::State().generators[g];
        generator.reload.store(kGeneratorReloads[g], kRelaxed);
        generator.counter.store(1, kRelaxed);
        generator.phase.store(0, kRelaxed);
    }
}

void StepGenerators() {
    for (BlinkGenerator& generator : frame::State().generators) {
        // With reload 2 the counter goes 2, 1, then 0, which flips and reloads at once, so 0 is
        // never stored.
        auto counter = static_cast<uint8_t>(generator.counter.load(kRelaxed) - 1);
        if (counter == 0) {
            generator.phase.store(generator.phase.load(kRelaxed) ^ 1, kRelaxed);
            counter = generator.reload.load(kRelaxed);
        }
        generator.counter.store(counter, kRelaxed);
    }
}

uint8_t GeneratorPhase(unsigned g) {
    if (g >= kGeneratorCount) return 0;
    return frame::State().generators[g].phase.load(kRelaxed);
}

}  // namespace vorn::outputs
