// Transfers between a caller's bytes and the battery-backed memory: each one is
// a single driver request that carries the caller's own buffer.
#ifndef VORN_SRAM_SRAM_TRANSFER_H
#define VORN_SRAM_SRAM_TRANSFER_H

#include <cstdint>

namespace vorn::sram {

enum class Direction { Read, Write };

// Status of a transfer refused before the driver is asked: a null buffer with
// bytes to move.
constexpr int32_t kNullBufferStatus = -1;

// Bank mask of the transfers of every process: the low byte of sramBlock.
// Read without the state lock (one aligned word).
uint8_t SelectedBankMask();

// Stores `block` as the machine-wide bank mask when it is 1..255; any other
// value is passed over. Takes the state lock.
void SelectBanks(uint32_t block);

// One request, nothing logged; for callers that hold the state lock and report
// failures in their own way. Null `buffer` with a non-zero length gives
// kNullBufferStatus without a request.
int32_t SendRequest(Direction direction, uint8_t bankMask, uint32_t address, void* buffer, uint32_t length);

// One request for `length` bytes at `address` of the banks in `bankMask`,
// under the state lock (taken here, re-entrantly). Returns the driver's status
// unchanged, as SendRequest gives it. A non-zero status leaves one trace line.
int32_t Transfer(Direction direction, uint8_t bankMask, uint32_t address, void* buffer, uint32_t length);

}  // namespace vorn::sram

#endif
