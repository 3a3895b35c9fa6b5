// The pulses one output made on the simulated board, from its output history.
#ifndef VORN_TESTS_METERS_BOARD_PULSES_H
#define VORN_TESTS_METERS_BOARD_PULSES_H

#include <cstdint>
#include <vector>

namespace vorn::test {

struct BoardPulse {
    uint64_t onNs;
    uint64_t offNs;  // 0 while still on
};

// Every on-pulse of output n (1..32) in the board's history, oldest first.
std::vector<BoardPulse> BoardPulsesOf(int output);

// Board meter m's step count and its pulses too short to count.
uint32_t BoardMeterCount(int meter);
uint32_t BoardShortPulses(int meter);

}  // namespace vorn::test

#endif
