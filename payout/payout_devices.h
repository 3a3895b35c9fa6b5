// The per-process table of payout devices (coin hoppers) and the mask of those
// configured. Host threads and the device's worker use an entry at the same
// time, so every field either is atomic or belongs to the worker alone.
#ifndef VORN_PAYOUT_PAYOUT_DEVICES_H
#define VORN_PAYOUT_PAYOUT_DEVICES_H

#include <atomic>
#include <cstdint>

#include "libvorn.h"

namespace vorn::payout {

constexpr int kDeviceCount = 10;

// A stored PayoutConfig, field by field, so that a reconfiguration while a
// worker reads the table is no data race. The unused bytes are not kept.
struct StoredConfig {
    std::atomic<uint16_t> motorOutput{0};
    std::atomic<uint16_t> exitSwitch{0};
    std::atomic<uint64_t> cycleTime{0};
    std::atomic<uint64_t> restartDelay{0};
    std::atomic<uint64_t> emptyTimeout{0};
    std::atomic<uint64_t> minLevelTime{0};
    std::atomic<uint64_t> maxMadeTime{0};
    std::atomic<uint64_t> pauseTime{0};
    std::atomic<uint16_t> options{0};

    void Store(const PayoutConfig& config);
    PayoutConfig Load() const;
};

// The status fields, each read and written whole. The worker stores result,
// remaining and paid before it clears inProgress (release); readers load
// inProgress first (acquire).
struct StatusFields {
    std::atomic<uint32_t> requested{0};
    std::atomic<uint32_t> remaining{0};
    std::atomic<uint32_t> paid{0};
    std::atomic<uint32_t> reserved{0};
    std::atomic<int32_t> result{0};
    std::atomic<uint8_t> inProgress{0};
    std::atomic<uint32_t> deviceIndex{0};

    // inProgress (acquire), then the other fields; returns inProgress.
    uint8_t CopyTo(PayoutStatusRecord& record) const;
};

struct PayoutDevice {
    StoredConfig config;
    // Timing fields, written only by the device's worker (one at a time: the
    // claim on inProgress orders successive workers). Never reset, so the
    // motor's duty carries from one payout to the next.
    uint64_t dutyMarkTick = 0;  // tick of the last motor switch; base of the duty accounting
    uint64_t dutyTime = 0;      // motor-on time, reduced by rest time
    uint64_t switchTick = 0;    // tick of the last motor switch; base of cycle and restart timing
    uint64_t runLeft = 0;       // on-time granted to the current motor run
    StatusFields status;
    std::atomic<uint8_t> stopRequest{0};
};

// The entry of device 0..9.
PayoutDevice& Device(int device);

// A configuration names one motor output (1..32) and one input as its exit
// sensor (switch 1..32, flags allowed). Otherwise it is refused: a motor of
// "all" or "none", or a sensor no input stands behind, cannot pay coins safely.
bool IsUsableConfig(const PayoutConfig& config);
// The trace line of a refused configuration.
void TraceRefusedConfig(int device, const PayoutConfig& config);

// Stores a usable configuration and marks the device configured for good;
// false, one trace line and nothing stored for one that is not.
bool ConfigureDevice(int device, const PayoutConfig& config);

// Forgets every configuration: the devices are unconfigured as at load. For
// the detach, once no worker of this process runs.
void ForgetDevices();

// The device of a 16-bit device number if it is valid and configured, else null.
PayoutDevice* ConfiguredDevice(uint16_t device);

}  // namespace vorn::payout

#endif
