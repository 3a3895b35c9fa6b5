// Hoppers fitted to the simulated board: each named by its motor output and
// sensor switch, and unlike the usual hopper only where its test says so.
#ifndef VORN_TESTS_SUPPORT_BOARD_HOPPERS_H
#define VORN_TESTS_SUPPORT_BOARD_HOPPERS_H

#include <gtest/gtest.h>

#include <cstdint>

#include "sim/qmxsim.h"

namespace vorn::test {

// How a hopper lets its coins out. The usual one: ten coins a second, each on
// the sensor for 20 ms, never empty, its motor running while its output is on.
struct CoinFlow {
    double coins_per_second = 10;
    uint32_t coin_ms = 20;
    int32_t coins = QMXSIM_HOPPER_BOTTOMLESS;
    bool motor_active_low = false;
};

constexpr qmxsim_hopper_config BoardHopper(int32_t motorOutput, int32_t sensorSwitch, CoinFlow flow = {}) {
    return {.motor_output = motorOutput,
            .sensor_switch = sensorSwitch,
            .coins_per_second = flow.coins_per_second,
            .coin_ms = flow.coin_ms,
            .coins = flow.coins,
            .motor_active_low = static_cast<uint8_t>(flow.motor_active_low ? 1 : 0),
            .reserved = {}};
}

// Fits the board's hopper `hopper`, replacing what was there.
inline void FitBoardHopper(int hopper, int32_t motorOutput, int32_t sensorSwitch, CoinFlow flow = {}) {
    const qmxsim_hopper_config config = BoardHopper(motorOutput, sensorSwitch, flow);
    ASSERT_EQ(qmxsim_hopper_configure(hopper, &config), QMXSIM_OK);
}

}  // namespace vorn::test

#endif
