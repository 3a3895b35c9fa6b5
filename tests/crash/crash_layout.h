// What the crash tests' processes share: the board's wiring, the counters a
// probe keeps in its shared file, and the probe's roles.
#ifndef VORN_TESTS_CRASH_CRASH_LAYOUT_H
#define VORN_TESTS_CRASH_CRASH_LAYOUT_H

#include <cstdint>

namespace vorn::test::crash {

// Outputs and switches as the library numbers them (1..32).
constexpr int kMotorOutput = 3;    // hopper 0's motor
constexpr int kSensorSwitch = 7;   // hopper 0's exit sensor
constexpr int kMeterOutput = 5;    // meter 0's coil
constexpr int kFirstLampOutput = 9;  // outputs 9..13 flash with generators 0..4
constexpr int kLampOutputs = 5;
constexpr int kHammerOutput = 20;  // switched on and off without pause
constexpr unsigned long kHammerDioPort = 0;  // dio_ port 0: outputs 25..32
constexpr int kEventSwitch = 12;   // changed by the survivor at each kill

constexpr uint32_t kLampMask = ((1u << kLampOutputs) - 1) << (kFirstLampOutput - 1);

// The probe's counters in its shared file.
enum Counter : int {
    kPaid = 0,       // coins its payouts counted, all payouts together
    kMeterUnits = 1, // units its MeterAdd calls have added (stored after each returns)
};

}  // namespace vorn::test::crash

#endif
