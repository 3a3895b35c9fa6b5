// What the crash tests' processes share: the board's wiring, the counters a
// probe keeps in its shared file, and the probe's roles.
#ifndef VORN_TESTS_CRASH_CRASH_LAYOUT_H
#define VORN_TESTS_CRASH_CRASH_LAYOUT_H

#include <cstdint>

namespace vorn::test::crash {

// Outputs and switches as the library numbers them (1..32).
constexpr int kMotorOutput = 3;      // hopper 0's motor
constexpr int kSensorSwitch = 7;     // hopper 0's exit sensor
constexpr int kMeterOutput = 5;      // meter 0's coil
constexpr int kFirstLampOutput = 9;  // outputs 9..13 flash with generators 0..4
constexpr int kLampOutputs = 5;
constexpr int kHammerOutput = 20;            // switched on and off without pause
constexpr unsigned long kHammerDioPort = 0;  // dio_ port 0: outputs 25..32
constexpr int kEventSwitch = 12;             // changed by the survivor at each kill

// The soak's processes: each pays out of a hopper of its own, 1..8 (hopper 0
// is the kill test's), and its random calls switch outputs
// kSoakFirstFreeOutput.. and flash the lamps.
constexpr int kSoakProcesses = 8;
constexpr int SoakMotor(int hopper) { return 13 + hopper; }   // outputs 14..21
constexpr int SoakSensor(int hopper) { return 13 + hopper; }  // switches 14..21
constexpr int kSoakFirstFreeOutput = 22;
constexpr int kSoakFreeOutputs = 3;

constexpr uint32_t kLampMask = ((1u << kLampOutputs) - 1) << (kFirstLampOutput - 1);

// The probe's counters in its shared file.
enum Counter : int {
    kPaid = 0,         // coins its payouts counted, all payouts together
    kMeterUnits = 1,   // units its MeterAdd calls have added (stored after each returns)
    kMeterIntent = 2,  // units of the MeterAdd call under way, 0 between calls
    kPaidAsOfNs = 3,   // when the status behind kPaid was asked for (steady clock, ns)
};

// The payout worker counts the coins that pass while it is not scheduled
// (eight payouts at once, a sanitizer build, wine) from the sensor's change
// counters, so coins out beyond those counted and the coin on its way at each
// kill are checked. What a kill itself may cost is checked in any case: the
// motor stops, at most the coin on its way leaves after the kill, and no coin
// is counted that did not leave.
constexpr bool kPayoutCountsEveryCoinUnderLoad = true;

// Coins a payout may have counted that its process had not yet put in kPaid
// when it was killed at `killedNs`: none while it kept up (the next coin comes
// 100 ms after the last), else one per 100 ms it was behind, and one more.
inline uint64_t CoinsCountedUnseen(uint64_t paidAsOfNs, uint64_t killedNs) {
    const uint64_t behindMs = killedNs > paidAsOfNs ? (killedNs - paidAsOfNs) / 1000000u : 0;
    return behindMs < 50 ? 0 : behindMs / 100 + 1;
}

}  // namespace vorn::test::crash

#endif
