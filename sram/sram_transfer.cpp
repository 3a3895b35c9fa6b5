#include "sram/sram_transfer.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"

namespace vorn::sram {

namespace {

void TraceFailure(Direction direction) {
    if (direction == Direction::Read) {
        frame::LogTrace("Read SRAM BYTE Error\n");
    } else {
        frame::LogTrace("Write SRAM BYTE Error\n");
    }
}

}  // namespace

int32_t SendRequest(Direction direction, uint8_t bankMask, uint32_t address, void* buffer, uint32_t length) {
    if (!buffer && length != 0) return kNullBufferStatus;
    SramRequest request{};
    request.command = SRAM_CMD;
    request.address = address;
    request.length = length;
    request.bankMask = bankMask;
    request.buffer = buffer;
    return frame::CallDriver(CTL_SRAM, direction == Direction::Read ? ACCESS_GET : ACCESS_SET, &request);
}

uint8_t SelectedBankMask() {
    return static_cast<uint8_t>(frame::State().sramBlock.load(std::memory_order_relaxed) & 0xFFu);
}

void SelectBanks(uint32_t block) {
    frame::StateLockGuard hold;
    if (block >= 1 && block <= 0xFF) frame::State().sramBlock.store(block, std::memory_order_relaxed);
}

int32_t Transfer(Direction direction, uint8_t bankMask, uint32_t address, void* buffer, uint32_t length) {
    frame::StateLockGuard hold;
    int32_t status = SendRequest(direction, bankMask, address, buffer, length);
    if (status != 0) TraceFailure(direction);
    return status;
}

}  // namespace vorn::sram
