#include "sram/sram_detect.h"

#include "frame/logging.h"
#include "frame/state_lock.h"
#include "sram/sram_transfer.h"

namespace vorn::sram {

namespace {

using frame::LogConsole;

constexpr int kMaxBanks = 8;
constexpr uint8_t kBank0 = 0x01;
constexpr uint32_t kFirstProbe = 0x100000;   // reaches address 0 on a 1024 KiB bank
constexpr uint32_t kSecondProbe = 0x200000;  // reaches address 0 on a 2048 KiB bank
constexpr uint8_t kMarker = 0x11;

struct ByteRead {
    uint8_t value;
    int32_t status;
};

ByteRead ReadByte(uint8_t bankMask, uint32_t address) {
    uint8_t byte = kUnansweredReadByte;
    int32_t status = SendRequest(Direction::Read, bankMask, address, &byte, 1);
    return {byte, status};
}

int32_t WriteByte(uint8_t bankMask, uint32_t address, uint8_t value) {
    return SendRequest(Direction::Write, bankMask, address, &value, 1);
}

// Bank i holds byte i while bank i+1 holds i+1 (at i = 7 the next mask is 0).
// The next bank is put back first, so that where it shares cells with bank i
// the byte left is bank i's own.
bool BankHoldsItsByte(int i) {
    auto a = static_cast<uint8_t>(1u << i);
    auto b = static_cast<uint8_t>(1u << (i + 1));
    uint8_t savedA = ReadByte(a, 0).value;
    uint8_t savedB = ReadByte(b, 0).value;
    WriteByte(a, 0, static_cast<uint8_t>(i));
    WriteByte(b, 0, static_cast<uint8_t>(i + 1));
    uint8_t readBack = ReadByte(a, 0).value;
    LogConsole("Bank %d - b1 = %d, b2 = %d, b3 = %d\n", i, i, i + 1, readBack);
    WriteByte(b, 0, savedB);
    WriteByte(a, 0, savedA);
    return readBack == i;
}

int32_t CountBanks() {
    for (int i = 0; i < kMaxBanks; ++i) {
        if (!BankHoldsItsByte(i)) {
            LogConsole("Bank %d FAIL\n", i);
            return i == 0 ? 1 : i;
        }
    }
    return kMaxBanks;
}

// Probes beyond the first megabyte of bank 0, whose address 0 holds the marker
// throughout and is put back last: that also undoes a probe that wrapped onto it.
int32_t MeasureBank0() {
    uint8_t saved0 = ReadByte(kBank0, 0).value;
    LogConsole("%d - b1 = %02x \r\n", WriteByte(kBank0, 0, kMarker), kMarker);
    uint8_t saved1 = ReadByte(kBank0, kFirstProbe).value;
    LogConsole("%d - b2 = %02x \r\n", WriteByte(kBank0, kFirstProbe, 0x22), 0x22);
    ByteRead atZero = ReadByte(kBank0, 0);
    LogConsole("%d - b3 = %02x \r\n", atZero.status, atZero.value);
    WriteByte(kBank0, kFirstProbe, saved1);

    int32_t size = 1024;
    if (atZero.value == kMarker) {
        uint8_t saved2 = ReadByte(kBank0, kSecondProbe).value;
        WriteByte(kBank0, kSecondProbe, 0x33);
        LogConsole("b2 = %02x \r\n", 0x33);
        if (ReadByte(kBank0, 0).value != kMarker) {
            size = 2048;
        } else {
            WriteByte(kBank0, kSecondProbe, 0x44);
            size = ReadByte(kBank0, 0).value == kMarker ? 4096 : 3072;
        }
        WriteByte(kBank0, kSecondProbe, saved2);
    }
    WriteByte(kBank0, 0, saved0);
    return size;
}

}  // namespace

SramGeometry DetectSram() {
    frame::StateLockGuard hold;
    SramGeometry geometry{};
    geometry.bankCount = CountBanks();
    geometry.bankSize = MeasureBank0();
    LogConsole("banknum=%d, banksize=%d\r\n", geometry.bankCount, geometry.bankSize);
    return geometry;
}

}  // namespace vorn::sram
