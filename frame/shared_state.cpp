/*
 * Constructs the shared block in place in memory the caller supplies, then sets the fields whose
 * starting value is not zero.
 */
#include "frame/shared_state.h"

#include <cstring>
#include <new>

namespace vorn {

namespace {
constexpr char kTraceFileName[] = "LibVorn_Trace.txt";
}

void InitSharedIoState(void* block) {
    auto* state = new (block) SharedIoState{};
    for (auto& count : state->fallCount) count.store(1, std::memory_order_relaxed);
    state->latchedInputWord.store(0xFFFFFFFFu, std::memory_order_relaxed);
    state->inputWord.store(0xFFFFFFFFu, std::memory_order_relaxed);
    state->sramBlock.store(1, std::memory_order_relaxed);
    state->lampThreadHandle.store(0xFFFFFFFFu, std::memory_order_relaxed);
    // Zero would name a real seat, the lamp thread's first.
    state->eventReceiverSeat.store(0xFFFF, std::memory_order_relaxed);  // frame::kNoSeat
    // sizeof counts the terminating null: 18 bytes of the 260.
    std::memcpy(state->traceFileName, kTraceFileName, sizeof kTraceFileName);
}

}  // namespace vorn
