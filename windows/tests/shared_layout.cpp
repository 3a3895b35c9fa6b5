// The shared block as 32-bit and 64-bit processes map it: one layout. The
// offsets of the classic fields are fixed here; the whole layout (fields
// beyond the classic block included) is printed by `shared_layout --print`,
// which the Windows test script runs for both architectures and compares.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "frame/shared_state.h"

namespace {

using vorn::SharedIoState;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// 8: the event queue holds 64-bit atomics, aligned alike on both architectures.
static_assert(alignof(SharedIoState) == 8);
static_assert(offsetof(SharedIoState, riseCount) == 0);
static_assert(offsetof(SharedIoState, fallCount) == 128);
static_assert(offsetof(SharedIoState, latchedInputWord) == 256);
static_assert(offsetof(SharedIoState, sramBlock) == 268);
static_assert(offsetof(SharedIoState, deviceOpen) == 272);
static_assert(offsetof(SharedIoState, traceFileName) == 276);
static_assert(offsetof(SharedIoState, outputInvertMask) == 536);
static_assert(offsetof(SharedIoState, meterPulseActive) == 540);
static_assert(offsetof(SharedIoState, lampThreadId) == 572);
static_assert(offsetof(SharedIoState, meterTable) == 576);
static_assert(offsetof(SharedIoState, meterPending) == 704);
static_assert(offsetof(SharedIoState, lampThreadHandle) == 832);
static_assert(offsetof(SharedIoState, outputWord) == 836);
static_assert(offsetof(SharedIoState, flashPatterns) == 840);
static_assert(offsetof(SharedIoState, outputMode) == 1352);
static_assert(offsetof(SharedIoState, generators) == 1384);

void PrintLayout() {
#define VORN_PRINT_OFFSET(field) std::printf(#field " %u\n", unsigned(offsetof(SharedIoState, field)))
    VORN_PRINT_OFFSET(meterPulseOutput);
    VORN_PRINT_OFFSET(inputEventArea);
#undef VORN_PRINT_OFFSET
    std::printf("size %u\n", unsigned(sizeof(SharedIoState)));
}
#pragma GCC diagnostic pop

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--print") == 0) PrintLayout();
    return 0;
}
