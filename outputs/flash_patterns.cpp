/*
 * Plays stored on/off loops onto the outputs. Setting an entry gives it bits, a length and
 * position 0; each step then reads the bit at the position, advances it and merges the result into
 * the current logical word. Length decides whether an entry takes part, and the state lock keeps
 * setting, clearing and stepping apart.
 */
#include "outputs/flash_patterns.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "outputs/port_writer.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

bool StepIsOn(const FlashPattern& pattern, uint32_t step) {
    // Split in two because shifting a 32-bit value by 32 or more is undefined; step 33 reads bit 1
    // of bitsHigh.
    if (step < 32) return (pattern.bitsLow.load(kRelaxed) >> step) & 1;
    if (step < 64) return (pattern.bitsHigh.load(kRelaxed) >> (step - 32)) & 1;
    return false;
}

// The value of the entry's current step; moves it on to the next one.
bool PlayStep(FlashPattern& pattern) {
    uint32_t step = pattern.position.load(kRelaxed);
    uint32_t next = step + 1;
    // Length 3 plays positions 0, 1, 2, 0.
    pattern.position.store(next < pattern.length.load(kRelaxed) ? next : 0, kRelaxed);
    return StepIsOn(pattern, step);
}

}  // namespace

void SetFlashPattern(uint32_t index, uint32_t length, uint32_t bitsLow, uint32_t bitsHigh) {
    if (index >= kOutputCount) return;
    frame::StateLockGuard hold;
    FlashPattern& pattern = frame::State().flashPatterns[index];
    pattern.position.store(0, kRelaxed);
    pattern.bitsLow.store(bitsLow, kRelaxed);
    pattern.bitsHigh.store(bitsHigh, kRelaxed);
    pattern.length.store(length, kRelaxed);
}

void ClearFlashPattern(uint32_t index) {
    auto entry = static_cast<uint16_t>(index);
    if (entry >= kOutputCount) return;
    frame::StateLockGuard hold;
    frame::State().flashPatterns[entry].length.store(0, kRelaxed);
}

void StepFlashPatterns() {
    frame::StateLockGuard hold;
    const uint32_t current = LogicalOutputWord();
    uint32_t word = current;
    for (int i = 0; i < kOutputCount; ++i) {
        FlashPattern& pattern = frame::State().flashPatterns[i];
        if (pattern.length.load(kRelaxed) == 0) continue;
        const uint32_t bit = 1u << i;
        // Outputs without a pattern keep the bit they had in the current word.
        word = PlayStep(pattern) ? (word | bit) : (word & ~bit);
    }
    if (word != current) WriteOutputWord(word);
}

}  // namespace vorn::outputs
