// How the demo cabinet is wired: which switch, lamp, meter and hopper is where.
#ifndef VORN_DEMO_CABINET_H
#define VORN_DEMO_CABINET_H

#include <cstdint>

namespace demo {

// Switches (ReadSwitch numbers).
constexpr int kCoinSwitch = 1;
constexpr int kStartSwitch = 2;
constexpr int kCollectSwitch = 3;
constexpr int kHopperExitSwitch = 10;

// Outputs.
constexpr int kChaseLampFirst = 1;  // lamps 1..8 chase in attract mode
constexpr int kChaseLampCount = 8;
constexpr int kFlashLampFirst = 9;  // lamps 9..13 flash on generators 0..4
constexpr int kStartLamp = 14;
constexpr int kCollectLamp = 15;
constexpr int kCoinInMeterOutput = 20;
constexpr int kCoinOutMeterOutput = 21;
constexpr int kHopperMotorOutput = 24;

// Library meter numbers and the hopper's payout device.
constexpr int kCoinInMeter = 0;
constexpr int kCoinOutMeter = 1;
constexpr uint16_t kHopperDevice = 0;
constexpr int kBoardHopper = 0;  // the simulated board's hopper slot

// Where the credits live in SRAM (bank 0).
constexpr uint32_t kCreditsAddress = 0x100;

}  // namespace demo

#endif
