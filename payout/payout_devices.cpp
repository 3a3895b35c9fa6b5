/*
 * Holds the payout devices and publishes their configurations to other threads without a lock.
 * Configuring stores the fields first and then sets the device's bit; a lookup tests that bit
 * before handing out the entry. Entries are static, so the pointers stay valid while threads run.
 */
#include "payout/payout_devices.h"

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

void ConfigureDevice(int device, const PayoutConfig& config) {
    gDevices[device].config.Store(config);
    // An atomic OR keeps bits set by concurrent calls for other devices; device 3 adds 0x0008. The
    // release makes the stored configuration visible to whoever sees the bit.
    gConfigured.fetch_or(static_cast<uint16_t>(1u << device), std::memory_order_release);
}

PayoutDevice* ConfiguredDevice(uint16_t device) {
    // Checked before the shift, which a large device number would make undefined.
    if (device >= kDeviceCount) return nullptr;
    if ((gConfigured.load(std::memory_order_acquire) & (1u << device)) == 0) return nullptr;
    return &gDevices[device];
}

}  // namespace vorn::payout
