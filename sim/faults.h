// Injected failures: rules that make matching requests answer a chosen status,
// once, N times or until cleared. Under the board lock.
#ifndef QMXSIM_FAULTS_H
#define QMXSIM_FAULTS_H

#include "sim/board_layout.h"

namespace qmxsim {

// What a well-formed request looks like to the rules.
struct RequestKey {
    uint32_t code;
    uint32_t access;
    uint32_t command;    // op of CTL_DEVICE, command of the others
    uint32_t port_mask;  // port of CTL_PORT as a bit, portMask of CTL_INPUT_CONFIG
    uint32_t bank_mask;  // bankMask of CTL_SRAM
};

void FaultsReset(Board& board);
// Rule id (index) or QMXSIM_E_NO_SLOT.
int AddFault(Board& board, const qmxsim_fault& fault);
void ClearFault(Board& board, int id);
int FaultRemaining(const Board& board, int id);
// Status to answer instead of doing the request, or 0; counts the use.
int32_t TakeInjectedStatus(Board& board, const RequestKey& key);

}  // namespace qmxsim

#endif
