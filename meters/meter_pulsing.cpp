#include "meters/meter_pulsing.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "meters/meter_table.h"
#include "meters/meter_thread.h"
#include "outputs/output_modes.h"
#include "platform/platform.h"

namespace vorn::meters {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

uint32_t NowMs32() { return static_cast<uint32_t>(platform::TickMs()); }

}  // namespace

void AddMeterUnits(int32_t meter, uint32_t units) {
    JoinEndedMeterThreads();
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    const auto index = static_cast<uint16_t>(meter);
    if (index < kMeterCount) state.meterPending[index].fetch_add(units, kRelaxed);
    // A flag left by a meter thread whose process died is cleared (and its
    // work carried on) before it is believed.
    frame::CheckOwners();
    if (state.meterThreadRunning.load(kRelaxed)) return;
    state.meterThreadRunning.store(1, kRelaxed);
    // Left set without a thread behind it, no meter would be pulsed again.
    if (!StartMeterThread(MeterThread)) state.meterThreadRunning.store(0, kRelaxed);
}

bool PulseMetersOn() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    state.meterPassOpen.store(1, kRelaxed);
    bool any = false;
    for (int i = 0; i < kMeterCount; ++i) {
        const uint32_t entry = state.meterTable[i].load(kRelaxed);
        const uint32_t step = EntryUnitsPerPulse(entry);
        const uint32_t pending = state.meterPending[i].load(kRelaxed);
        if (step == 0 || pending < step) continue;
        const uint16_t output = EntryOutput(entry);
        state.meterPendingAfterPulse[i].store(pending - step, kRelaxed);
        state.meterPulseOutput[i].store(output, kRelaxed);
        state.meterPulseSinceMs[i].store(NowMs32(), kRelaxed);
        // From here the pulse counts as given: a pass cut short is completed
        // from these fields (SettleCutPulsePass).
        state.meterPulseActive[i].store(1, kRelaxed);
        any = true;
        state.meterPending[i].store(pending - step, kRelaxed);
        frame::LogConsole("[%d - %d ]X\n", static_cast<int32_t>(pending - step), output);
        outputs::SwitchOutput(output, true);
    }
    state.meterPassOpen.store(0, kRelaxed);
    return any;
}

// Lets FinishThreadAfterThreadsEnded learn whether the thread was ended in the middle of a pulse.
bool AnyMeterPulseOn() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    for (int i = 0; i < kMeterCount; ++i) {
        if (state.meterPulseActive[i].load(kRelaxed)) return true;
    }
    return false;
}

void PulseMetersOff() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    bool any = false;
    for (int i = 0; i < kMeterCount; ++i) {
        if (!state.meterPulseActive[i].load(kRelaxed)) continue;
        const uint16_t output = state.meterPulseOutput[i].load(kRelaxed);
        frame::LogConsole("[%d - %d ].\n", static_cast<int32_t>(state.meterPending[i].load(kRelaxed)), output);
        outputs::SwitchOutput(output, false);
        // Cleared once the coil is off: a pulse still marked active is one
        // whose coil may be on.
        state.meterPulseActive[i].store(0, kRelaxed);
        any = true;
    }
    if (any) state.meterLastOffMs.store(NowMs32(), kRelaxed);
}

void SettleCutPulsePass() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    if (!state.meterPassOpen.load(kRelaxed)) return;
    // The pass held the state lock, and nothing has changed the counts since
    // its holder died: each committed pulse's count is set, not lowered again.
    for (int i = 0; i < kMeterCount; ++i) {
        if (!state.meterPulseActive[i].load(kRelaxed)) continue;
        state.meterPending[i].store(state.meterPendingAfterPulse[i].load(kRelaxed), kRelaxed);
        // The board may not have had the coil on yet: it has from now.
        state.meterPulseSinceMs[i].store(NowMs32(), kRelaxed);
        outputs::SwitchOutput(state.meterPulseOutput[i].load(kRelaxed), true);
    }
    state.meterPassOpen.store(0, kRelaxed);
}

uint32_t MsSinceNewestPulseOn() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    const uint32_t now = NowMs32();
    uint32_t since = UINT32_MAX;
    for (int i = 0; i < kMeterCount; ++i) {
        if (!state.meterPulseActive[i].load(kRelaxed)) continue;
        uint32_t age = now - state.meterPulseSinceMs[i].load(kRelaxed);
        if (age < since) since = age;
    }
    return since;
}

uint32_t MsSinceLastPulseOff() { return NowMs32() - frame::State().meterLastOffMs.load(kRelaxed); }

}  // namespace vorn::meters
