// Detection of the number of SRAM banks and the size of a bank, by writing test
// bytes, reading them back and putting back every byte that was overwritten.
#ifndef VORN_SRAM_SRAM_DETECT_H
#define VORN_SRAM_SRAM_DETECT_H

#include <cstdint>

namespace vorn::sram {

// What a probe read yields when its request moves no data (a failed request,
// or the driver stub): the buffer byte is set to this before every read, as an
// unanswered bus reads. With the stub the detection therefore always finds
// one bank of size 1024: bank 0 never reads back its own byte (0) nor the marker.
constexpr uint8_t kUnansweredReadByte = 0xFF;

struct SramGeometry {
    int32_t bankCount;  // 1..8
    int32_t bankSize;   // KiB of bank 0: 1024, 2048, 3072 or 4096
};

// Counts the banks, measures bank 0 and reports both on standard output, all
// under one hold of the state lock (taken here), so no other transfer in any
// process sees a test byte or has a write undone by a put-back byte. Request
// statuses are not examined; the sram bank selection is neither read nor set.
SramGeometry DetectSram();

}  // namespace vorn::sram

#endif
