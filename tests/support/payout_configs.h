// Payout devices' configurations: each named by its motor output and exit
// sensor, and unlike the usual one only where its test says so.
#ifndef VORN_TESTS_SUPPORT_PAYOUT_CONFIGS_H
#define VORN_TESTS_SUPPORT_PAYOUT_CONFIGS_H

#include <cstdint>
#include <cstring>

#include "libvorn.h"

namespace vorn::test {

// A payout device's times (ms) and options. The usual ones: ten minutes of
// motor budget and of waiting for a coin, so neither ends a test's run; a
// sensor level counts once it has lasted 5 ms; made for 500 ms is a fault.
struct PayoutTimes {
    uint64_t cycleTime = 600'000;
    uint64_t restartDelay = 0;
    uint64_t emptyTimeout = 600'000;
    uint64_t minLevelTime = 5;
    uint64_t maxMadeTime = 500;
    uint64_t pauseTime = 0;
    uint16_t options = 0;
};

constexpr PayoutConfig HopperPayout(uint16_t motorOutput, uint16_t exitSwitch, PayoutTimes times = {}) {
    return {.motorOutput = motorOutput,
            .exitSwitch = exitSwitch,
            .reserved4 = 0,
            .cycleTime = times.cycleTime,
            .restartDelay = times.restartDelay,
            .emptyTimeout = times.emptyTimeout,
            .minLevelTime = times.minLevelTime,
            .maxMadeTime = times.maxMadeTime,
            .pauseTime = times.pauseTime,
            .options = times.options,
            .reserved58 = {}};
}

// PayoutStatus writes a record only for a configured device.
inline bool PayoutConfigured(uint16_t device) {
    PayoutStatusRecord record;
    std::memset(&record, 0xAB, sizeof record);
    PayoutStatus(device, &record);
    return record.requested != 0xABABABABu;
}

}  // namespace vorn::test

#endif
