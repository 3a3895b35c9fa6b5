// Exported direct port access, reads and writes, and output inversion. The
// dio_ functions number ports as the driver does: port p is byte 3 - p.
#include "libvorn.h"
#include "library/export_guard.h"
#include "outputs/port_writer.h"

namespace {

using vorn::outputs::WriteLogicalBits;

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr unsigned long kLastPort = vorn::driver::kPortCount - 1;

uint32_t DioByteShift(unsigned long port) { return vorn::driver::PortByteShift(static_cast<unsigned>(port)); }

uint32_t InputWord(const vorn::SharedIoState& state) { return state.inputWord.load(kRelaxed); }

// Bits 1 and 2 of a half-word index: 0 the upper half, 2 the lower, else none.
int HalfWordShift(unsigned long index) {
    switch (index & 6u) {
        case 0: return 16;
        case 2: return 0;
        default: return -1;
    }
}

uint8_t LowByte(int32_t value) { return static_cast<uint8_t>(value & 0xFF); }

}  // namespace

// The reads are single loads: readiness and the block come in one.
unsigned char dio_readbyte(unsigned long port) {
    vorn::SharedIoState* state = vorn::frame::StateIfReady();
    if (!state) return 0;
    if (port > kLastPort) return 0xFF;
    return static_cast<unsigned char>(InputWord(*state) >> DioByteShift(port));
}

unsigned short dio_readword(unsigned long index) {
    vorn::SharedIoState* state = vorn::frame::StateIfReady();
    if (!state) return 0;
    int shift = HalfWordShift(index);
    return shift < 0 ? 0xFFFF : static_cast<unsigned short>(InputWord(*state) >> shift);
}

unsigned long dio_readdword(unsigned long index) {
    vorn::SharedIoState* state = vorn::frame::StateIfReady();
    if (!state) return 0;
    return index == 0 ? InputWord(*state) : 0xFFFFFFFFul;
}

unsigned char dio_writebyte(unsigned long port, unsigned char value) {
    VORN_RETURN_UNLESS_READY(0);
    if (port > kLastPort) return 0;
    WriteLogicalBits(0xFFu << DioByteShift(port), uint32_t{value} << DioByteShift(port));
    return 0;
}

unsigned char dio_writeword(unsigned long index, unsigned int value) {
    VORN_RETURN_UNLESS_READY(0);
    int shift = HalfWordShift(index);
    if (shift < 0) return 0;
    WriteLogicalBits(0xFFFFu << shift, (value & 0xFFFFu) << shift);
    return 0;
}

unsigned char dio_writedword(unsigned long index, unsigned int value) {
    VORN_RETURN_UNLESS_READY(0);
    if (index == 0) WriteLogicalBits(0xFFFFFFFFu, value);
    return 0;
}

unsigned char dio_setbit(unsigned long port, unsigned long bits) {
    VORN_RETURN_UNLESS_READY(0);
    if (port > kLastPort) return 0;
    uint32_t mask = static_cast<uint32_t>(bits & 0xFFu) << DioByteShift(port);
    WriteLogicalBits(mask, mask);
    return 0;
}

unsigned char dio_clearbit(unsigned long port, unsigned long bits) {
    VORN_RETURN_UNLESS_READY(0);
    if (port > kLastPort) return 0;
    WriteLogicalBits(static_cast<uint32_t>(bits & 0xFFu) << DioByteShift(port), 0);
    return 0;
}

void ReverseOutputs(int32_t flag) {
    VORN_RETURN_UNLESS_READY();
    vorn::outputs::SetInvertAll(LowByte(flag) != 0);
}

void ReverseOutput(int32_t output, int32_t flag) {
    VORN_RETURN_UNLESS_READY();
    auto index = static_cast<uint16_t>(static_cast<uint16_t>(output) - 1u);
    if (index > 31) return;
    vorn::outputs::SetInvertOutput(index, LowByte(flag) != 0);
}
