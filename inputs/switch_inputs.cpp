#include "inputs/switch_inputs.h"

#include "frame/frame.h"
#include "frame/state_lock.h"
#include "inputs/input_changes.h"
#include "inputs/input_room.h"
#include "platform/platform.h"

namespace vorn::inputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int32_t kAlwaysMadeNumber = 34;

// The input's level changed in the image just now.
void StampChange(unsigned bit) {
    SharedInputRoom().changeTicks[bit].store(static_cast<uint32_t>(platform::TickMs()), kRelaxed);
}

// The tick of the input's last change, from its low 32 bits: the latest tick
// up to now that has them.
uint64_t LastChangeTick(unsigned bit) {
    uint64_t now = platform::TickMs();
    uint32_t stamp = SharedInputRoom().changeTicks[bit].load(kRelaxed);
    return now - static_cast<uint32_t>(static_cast<uint32_t>(now) - stamp);
}

uint32_t WithBit(uint32_t word, uint32_t mask, unsigned level) { return level ? (word | mask) : (word & ~mask); }

void LatchInputWord() {
    SharedIoState& state = frame::State();
    state.latchedInputWord.store(state.latchedInputWord.load(kRelaxed) & state.inputWord.load(kRelaxed), kRelaxed);
}

// One event: the input's new level, counted and latched.
void ApplyInputLevel(uint32_t mask, unsigned level) {
    SharedIoState& state = frame::State();
    state.inputWord.store(WithBit(state.inputWord.load(kRelaxed), mask, level), kRelaxed);
    // Has to follow the store above, as it counts the difference between the new image and the
    // previous word. An event that repeats the present level therefore counts nothing.
    UpdateSwitchCounters();
    LatchInputWord();
}

// `changes` alternations after the level `first`, counted as single events would be.
void ApplyAlternations(unsigned bit, unsigned first, uint64_t changes) {
    SharedIoState& state = frame::State();
    auto away = static_cast<uint32_t>((changes + 1) / 2);  // the 1st, 3rd, ... change
    auto back = static_cast<uint32_t>(changes / 2);
    state.riseCount[bit].fetch_add(first ? back : away, kRelaxed);
    state.fallCount[bit].fetch_add(first ? away : back, kRelaxed);
    uint32_t mask = 1u << bit;
    unsigned last = first ^ static_cast<unsigned>(changes & 1);
    state.inputWord.store(WithBit(state.inputWord.load(kRelaxed), mask, last), kRelaxed);
    state.previousInputWord.store(WithBit(state.previousInputWord.load(kRelaxed), mask, last), kRelaxed);
    // The input was made at some moment of the run.
    state.latchedInputWord.store(state.latchedInputWord.load(kRelaxed) & ~mask, kRelaxed);
    LatchInputWord();
    StampChange(bit);
}

int32_t ReadInputPort(unsigned port, uint8_t& data) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_INPUT(port);
    int32_t status = frame::CallDriver(CTL_PORT, ACCESS_GET, &request);
    data = request.data;
    return status;
}

}  // namespace

uint32_t ReadInputPorts() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    uint32_t before = state.inputWord.load(kRelaxed);
    for (unsigned port = 0; port < driver::kPortCount; ++port) {
        uint8_t data = 0;
        if (ReadInputPort(port, data) != 0) continue;
        unsigned shift = driver::PortByteShift(port);
        uint32_t word = state.inputWord.load(kRelaxed);
        word = (word & ~(0xFFu << shift)) | (uint32_t{data} << shift);
        state.inputWord.store(word, kRelaxed);
    }
    LatchInputWord();
    uint32_t now = state.inputWord.load(kRelaxed);
    if (now != before) AdvanceInputChanges();
    return now;
}

void UpdateSwitchCounters() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    uint32_t now = state.inputWord.load(kRelaxed);
    uint32_t changed = now ^ state.previousInputWord.load(kRelaxed);
    if (!changed) return;
    for (unsigned bit = 0; bit < kSwitchCount; ++bit) {
        if (!(changed >> bit & 1)) continue;
        auto& count = (now >> bit & 1) ? state.riseCount[bit] : state.fallCount[bit];
        count.fetch_add(1, kRelaxed);
        StampChange(bit);
    }
    state.previousInputWord.store(now, kRelaxed);
}

uint32_t TakeLatchedInputs(uint32_t mask) {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    uint32_t latch = state.latchedInputWord.load(kRelaxed);
    // Masked bits take the present level, the others keep a latched 0. With latch 00, mask 01 and
    // inputs 11, the new latch is 01 and the caller gets 00.
    state.latchedInputWord.store((latch | mask) & state.inputWord.load(kRelaxed), kRelaxed);
    return latch;
}

uint8_t ReadSwitchCode(int32_t code) {
    frame::StateLockGuard hold;
    int32_t number = code & kNumberMask;
    // Numbers start at 1, so switch 1 is bit 0. Number 0 wraps to 65535 and falls outside the 32
    // inputs like any number above 32.
    auto index = static_cast<uint16_t>(number - 1);
    uint32_t word;
    if (code & kLatchedFlag) {
        // A latched query consumes what it reads. A number that names no input, 34 included,
        // re-arms the whole latch.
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
    // Inversion comes last and covers numbers without an input too: 34 inverted gives 0, 33
    // inverted gives 1.
    return (code & kInvertedFlag) ? made ^ 1u : made;
}

CountedReading ReadSwitchCounted(int32_t code) {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    CountedReading reading{};
    reading.made = ReadSwitchCode(code);
    auto index = static_cast<uint16_t>((code & kNumberMask) - 1);
    if (index > 31) {
        reading.madeNow = reading.made;
        return reading;
    }
    // Made is a 0 bit, or a 1 bit for an inverted code.
    bool inverted = (code & kInvertedFlag) != 0;
    uint32_t bit = (state.inputWord.load(kRelaxed) >> index) & 1u;
    reading.counted = true;
    reading.madeNow = static_cast<uint8_t>(bit ^ (inverted ? 1u : 0u)) ^ 1u;
    uint32_t toZero = state.fallCount[index].load(kRelaxed);
    uint32_t toOne = state.riseCount[index].load(kRelaxed);
    reading.madeEdges = inverted ? toOne : toZero;
    reading.openEdges = inverted ? toZero : toOne;
    reading.changeTick = LastChangeTick(index);
    return reading;
}

// The first level may equal the present one and must then count nothing, so it goes through the
// comparing path. It also leaves the input at run.first, from which each later alternation is a
// real change.
void ApplyInputRun(unsigned bit, InputRun run) {
    ApplyInputLevel(1u << bit, run.first);
    if (run.changes) ApplyAlternations(bit, run.first, run.changes);
}

}  // namespace vorn::inputs
