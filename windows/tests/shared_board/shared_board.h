// What the two sides of the shared-board test agree on.
#ifndef VORN_WINDOWS_TESTS_SHARED_BOARD_H
#define VORN_WINDOWS_TESTS_SHARED_BOARD_H

#include <cstdint>

namespace vorn::test::shared_board {

constexpr int kLamp = 3;
constexpr int kSwitch = 9;
constexpr uint16_t kMeterOutput = 10;
constexpr int kMeter = 0;
constexpr uint32_t kMeterUnits = 2;
constexpr int kSramBank = 1;
constexpr uint32_t kSramAddress = 0x40;
constexpr char kSramText[] = "both architectures";

}  // namespace vorn::test::shared_board

#endif
