#include "outputs/port_writer.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

uint32_t ByteOf(uint32_t word, int k) { return (word >> (8 * k)) & 0xFFu; }

int32_t SendOutputPort(int k, uint32_t level) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_OUTPUT(k);
    request.data = static_cast<uint8_t>(level);
    return frame::CallDriver(CTL_PORT, ACCESS_SET, &request);
}

}  // namespace

uint32_t LogicalOutputWord() {
    SharedIoState& state = frame::State();
    return state.outputWord.load(kRelaxed) ^ state.outputInvertMask.load(kRelaxed);
}

void WriteOutputWord(uint32_t logicalWord) {
    SharedIoState& state = frame::State();
    const uint32_t levels = logicalWord ^ state.outputInvertMask.load(kRelaxed);
    frame::StateLockGuard hold;
    for (int k = 0; k < 4; ++k) {
        uint32_t sent = state.outputWord.load(kRelaxed);
        uint32_t level = ByteOf(levels, k);
        if (level == ByteOf(sent, k)) continue;
        // Stored before sending: a failed byte is not sent again until its level changes.
        state.outputWord.store((sent & ~(0xFFu << (8 * k))) | (level << (8 * k)), kRelaxed);
        // A failure is only logged; the remaining ports are still sent.
        if (SendOutputPort(k, level) != 0) frame::LogConsole("Write Port Error\n");
    }
    state.outputWord.store(levels, kRelaxed);
}

void ResendOutputWord() {
    frame::StateLockGuard hold;
    const uint32_t levels = frame::State().outputWord.load(kRelaxed);
    for (int k = 0; k < 4; ++k) {
        if (SendOutputPort(k, ByteOf(levels, k)) != 0) frame::LogConsole("Write Port Error\n");
    }
}

void WriteLogicalBits(uint32_t mask, uint32_t value) {
    frame::StateLockGuard hold;
    // WriteOutputWord takes the state lock again inside this hold, so the lock has to allow
    // nesting.
    WriteOutputWord((LogicalOutputWord() & ~mask) | (value & mask));
}

void SendOutputOffWithoutStateLock(uint16_t output) {
    if (output < 1 || output > kOutputCount) return;
    SharedIoState& state = frame::State();
    const uint32_t bit = 1u << (output - 1);
    // Off is logical 0, so its level is the output's inversion bit.
    uint32_t levels = (state.outputWord.load(kRelaxed) & ~bit) | (state.outputInvertMask.load(kRelaxed) & bit);
    int k = (output - 1) / 8;
    if (SendOutputPort(k, ByteOf(levels, k)) != 0) frame::LogConsole("Write Port Error\n");
}

void SetInvertAll(bool invert) { frame::State().outputInvertMask.store(invert ? 0xFFFFFFFFu : 0u, kRelaxed); }

void SetInvertOutput(uint32_t outputIndex, bool invert) {
    frame::StateLockGuard hold;
    auto& mask = frame::State().outputInvertMask;
    // The index must be below 32, or the shift is undefined.
    uint32_t bit = 1u << outputIndex;
    mask.store(invert ? (mask.load(kRelaxed) | bit) : (mask.load(kRelaxed) & ~bit), kRelaxed);
}

}  // namespace vorn::outputs
