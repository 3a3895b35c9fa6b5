// Exported access to the battery-backed memory.
#include "library/export_guard.h"
#include "libvorn.h"
#include "sram/sram_detect.h"
#include "sram/sram_transfer.h"

using vorn::sram::Direction;

void MemBlockSet(uint32_t block) {
    VORN_RETURN_UNLESS_READY();
    vorn::sram::SelectBanks(block);
}

// The bank mask is taken before the state lock: a selection made while the
// transfer waits for the lock does not redirect it.
int32_t MemRead(void* buffer, uint32_t address, uint32_t length) {
    VORN_RETURN_UNLESS_READY(0);
    uint8_t bankMask = vorn::sram::SelectedBankMask();
    return vorn::sram::Transfer(Direction::Read, bankMask, address, buffer, length);
}

int32_t MemWrite(const void* buffer, uint32_t address, uint32_t length) {
    VORN_RETURN_UNLESS_READY(0);
    uint8_t bankMask = vorn::sram::SelectedBankMask();
    // The driver only reads from the buffer of a write.
    return vorn::sram::Transfer(Direction::Write, bankMask, address, const_cast<void*>(buffer), length);
}

void SRAMDetect(int32_t* banknum, int32_t* banksize) {
    VORN_RETURN_UNLESS_READY();
    vorn::sram::SramGeometry geometry = vorn::sram::DetectSram();
    if (banknum) *banknum = geometry.bankCount;
    if (banksize) *banksize = geometry.bankSize;
}
