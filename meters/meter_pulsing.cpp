#include "meters/meter_pulsing.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "meters/meter_table.h"
#include "meters/meter_thread.h"
#include "outputs/output_modes.h"

namespace vorn::meters {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

void AddMeterUnits(int32_t meter, uint32_t units) {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    const auto index = static_cast<uint16_t>(meter);
    if (index < kMeterCount) state.meterPending[index].fetch_add(units, kRelaxed);
    if (state.meterThreadRunning.load(kRelaxed)) return;
    state.meterThreadRunning.store(1, kRelaxed);
    // Left set without a thread behind it, no meter would be pulsed again.
    if (!StartMeterThread()) state.meterThreadRunning.store(0, kRelaxed);
}

bool PulseMetersOn() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard hold;
    bool any = false;
    for (int i = 0; i < kMeterCount; ++i) {
        const uint32_t entry = state.meterTable[i].load(kRelaxed);
        const uint32_t step = EntryUnitsPerPulse(entry);
        const uint32_t pending = state.meterPending[i].load(kRelaxed);
        if (step == 0 || pending < step) continue;
        const uint16_t output = EntryOutput(entry);
        state.meterPulseActive[i].store(1, kRelaxed);
        state.meterPulseOutput[i].store(output, kRelaxed);
        any = true;
        state.meterPending[i].store(pending - step, kRelaxed);
        frame::LogConsole("[%d - %d ]X\n", static_cast<int32_t>(pending - step), output);
        outputs::SwitchOutput(output, true);
    }
    return any;
}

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
    for (int i = 0; i < kMeterCount; ++i) {
        if (!state.meterPulseActive[i].load(kRelaxed)) continue;
        state.meterPulseActive[i].store(0, kRelaxed);
        const uint16_t output = state.meterPulseOutput[i].load(kRelaxed);
        frame::LogConsole("[%d - %d ].\n", static_cast<int32_t>(state.meterPending[i].load(kRelaxed)), output);
        outputs::SwitchOutput(output, false);
    }
}

}  // namespace vorn::meters
