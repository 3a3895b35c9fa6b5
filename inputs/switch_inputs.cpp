#include "inputs/switch_inputs.h"

#include "frame/frame.h"
#include "frame/state_lock.h"

namespace vorn::inputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int32_t kNumberMask = 0x3FFF;
constexpr int32_t kLatchedFlag = 0x4000;
constexpr int32_t kInvertedFlag = 0x8000;
constexpr int32_t kAlwaysMadeNumber = 34;

}  // namespace

uint32_t TakeLatchedInputs(uint32_t mask) {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    uint32_t latch = state.latchedInputWord.load(kRelaxed);
    state.latchedInputWord.store((latch | mask) & state.inputWord.load(kRelaxed), kRelaxed);
    return latch;
}

uint8_t ReadSwitchCode(int32_t code) {
    frame::StateLockGuard hold;
    int32_t number = code & kNumberMask;
    auto index = static_cast<uint16_t>(number - 1);
    uint32_t word;
    if (code & kLatchedFlag) {
        word = TakeLatchedInputs(index <= 31 ? 1u << index : 0xFFFFFFFFu);
    } else {
        word = frame::State().inputWord.load(kRelaxed);
    }
    uint8_t made = 0;
    if (number == kAlwaysMadeNumber) {
        made = 1;
    } else if (index <= 31) {
        made = ((word >> index) & 1u) == 0;
    }
    return (code & kInvertedFlag) ? made ^ 1u : made;
}

}  // namespace vorn::inputs
