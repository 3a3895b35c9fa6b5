#include "payout/payout_devices.h"

#include "frame/logging.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"

namespace vorn::payout {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

PayoutDevice gDevices[kDeviceCount];
std::atomic<uint16_t> gConfigured{0};  // bit i: device i has a configuration

}  // namespace

void StoredConfig::Store(const PayoutConfig& c) {
    motorOutput.store(c.motorOutput, kRelaxed);
    exitSwitch.store(c.exitSwitch, kRelaxed);
    cycleTime.store(c.cycleTime, kRelaxed);
    restartDelay.store(c.restartDelay, kRelaxed);
    emptyTimeout.store(c.emptyTimeout, kRelaxed);
    minLevelTime.store(c.minLevelTime, kRelaxed);
    maxMadeTime.store(c.maxMadeTime, kRelaxed);
    pauseTime.store(c.pauseTime, kRelaxed);
    options.store(c.options, kRelaxed);
}

PayoutConfig StoredConfig::Load() const {
    // Zeroed first, so the bytes that are not kept come back as 0.
    PayoutConfig c{};
    c.motorOutput = motorOutput.load(kRelaxed);
    c.exitSwitch = exitSwitch.load(kRelaxed);
    c.cycleTime = cycleTime.load(kRelaxed);
    c.restartDelay = restartDelay.load(kRelaxed);
    c.emptyTimeout = emptyTimeout.load(kRelaxed);
    c.minLevelTime = minLevelTime.load(kRelaxed);
    c.maxMadeTime = maxMadeTime.load(kRelaxed);
    c.pauseTime = pauseTime.load(kRelaxed);
    c.options = options.load(kRelaxed);
    return c;
}

uint8_t StatusFields::CopyTo(PayoutStatusRecord& record) const {
    PayoutStatusRecord copy{};
    // Must be loaded first: reading the 0 the worker released guarantees that the result,
    // remaining and paid read below are at least as new as that payout's final values.
    copy.inProgress = inProgress.load(std::memory_order_acquire);
    copy.requested = requested.load(kRelaxed);
    copy.remaining = remaining.load(kRelaxed);
    copy.paid = paid.load(kRelaxed);
    copy.reserved12 = reserved.load(kRelaxed);
    copy.result = result.load(kRelaxed);
    copy.deviceIndex = deviceIndex.load(kRelaxed);
    record = copy;
    return copy.inProgress;
}

// No range check: the caller must pass 0..9.
PayoutDevice& Device(int device) { return gDevices[device]; }

bool IsUsableConfig(const PayoutConfig& config) {
    return outputs::NamesOneOutput(config.motorOutput) && inputs::NamesOneInput(config.exitSwitch);
}

void TraceRefusedConfig(int device, const PayoutConfig& config) {
    frame::LogTrace("Payout device %d refused: motor output %u, exit switch 0x%X\n", device,
                    static_cast<unsigned>(config.motorOutput), static_cast<unsigned>(config.exitSwitch));
}

bool ConfigureDevice(int device, const PayoutConfig& config) {
    if (!IsUsableConfig(config)) {
        TraceRefusedConfig(device, config);
        return false;
    }
    gDevices[device].config.Store(config);
    gConfigured.fetch_or(static_cast<uint16_t>(1u << device), std::memory_order_release);
    return true;
}

void ForgetDevices() {
    gConfigured.store(0, std::memory_order_release);
    for (PayoutDevice& device : gDevices) {
        device.config.Store(PayoutConfig{});
        device.dutyMarkTick = device.dutyTime = device.switchTick = device.runLeft = 0;
        device.status.requested.store(0, kRelaxed);
        device.status.remaining.store(0, kRelaxed);
        device.status.paid.store(0, kRelaxed);
        device.status.result.store(0, kRelaxed);
        device.status.deviceIndex.store(0, kRelaxed);
        device.stopRequest.store(0, kRelaxed);
    }
}

PayoutDevice* ConfiguredDevice(uint16_t device) {
    // Checked before the shift, which a large device number would make undefined.
    if (device >= kDeviceCount) return nullptr;
    if ((gConfigured.load(std::memory_order_acquire) & (1u << device)) == 0) return nullptr;
    return &gDevices[device];
}

}  // namespace vorn::payout
