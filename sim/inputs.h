// Switch levels at the contacts, the debounce filter and the input
// configuration. Switch index i = n - 1 is bit i of the words, on the driver
// port and bit the driver's port rule gives. All under the board lock.
#ifndef QMXSIM_INPUTS_H
#define QMXSIM_INPUTS_H

#include "sim/board_layout.h"

namespace qmxsim {

inline int PortOfSwitch(int index) { return static_cast<int>(vorn::driver::PortOfBit(index)); }
inline int BitOfSwitch(int index) { return static_cast<int>(vorn::driver::BitInPort(index)); }

void InputsPowerOn(Board& board, uint64_t now);
// Switches open and pulses cancelled without events; configuration kept.
void InputsResetWorld(Board& board, uint64_t now);

// Appends a change made to the world to the input history.
void RecordInputChange(Board& board, int kind, int target, int fault, int64_t value, uint64_t now);

void SetManualSwitch(Board& board, int index, bool made, uint64_t now);
void StartSwitchPulse(Board& board, int index, uint64_t made_ns, uint64_t now);
// Takes the contacts' levels from the manual switches and the hopper sensors;
// reports at once the changes that need no debounce.
void UpdateContacts(Board& board, uint64_t now);

uint64_t InputsNextDue(const Board& board);
void RunInputsDue(Board& board, uint64_t now);

uint8_t ReportedInputPort(const Board& board, int port);
void ConfigureInputEnable(Board& board, uint32_t port_mask, uint8_t enable, uint8_t bit_mask);
void ConfigureDebounce(Board& board, uint32_t port_mask, uint8_t debounce_ms);

}  // namespace qmxsim

#endif
