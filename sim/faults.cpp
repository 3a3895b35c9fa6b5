/*
 * Keeps a fixed table of fault rules in the board and answers a request with the status of the
 * first matching rule, in slot order; the slot index is the id that callers keep.
 */
#include "sim/faults.h"

namespace qmxsim {

namespace {
// A zero field in the rule matches anything. The masks need only one bit in common, so a port_mask
// of 6 fits a request whose mask is 2 or 4.
bool Matches(const qmxsim_fault& rule, const RequestKey& key) {
    return (rule.code == 0 || rule.code == key.code) && (rule.access == 0 || rule.access == key.access) &&
           (rule.command == 0 || rule.command == key.command) &&
           (rule.port_mask == 0 || (rule.port_mask & key.port_mask) != 0) &&
           (rule.bank_mask == 0 || (rule.bank_mask & key.bank_mask) != 0);
}
}  // namespace

void FaultsReset(Board& board) {
    for (FaultRule& rule : board.faults) rule = FaultRule{};
}

int AddFault(Board& board, const qmxsim_fault& fault) {
    // Free slots first, so that the ids of spent rules keep answering 0 for a while.
    for (bool take_spent : {false, true}) {
        for (int id = 0; id < QMXSIM_FAULTS; ++id) {
            FaultRule& rule = board.faults[id];
            // On the second pass a rule counted down to 0 may be overwritten, and its id then
            // speaks for the new rule.
            if (rule.used && !(take_spent && rule.remaining == 0)) continue;
            rule.used = 1;
            rule.rule = fault;
            rule.remaining = fault.count;
            return id;
        }
    }
    return QMXSIM_E_NO_SLOT;
}

void ClearFault(Board& board, int id) { board.faults[id] = FaultRule{}; }

int FaultRemaining(const Board& board, int id) {
    const FaultRule& rule = board.faults[id];
    return rule.used ? rule.remaining : 0;
}

int32_t TakeInjectedStatus(Board& board, const RequestKey& key) {
    for (FaultRule& rule : board.faults) {
        if (!rule.used || rule.remaining == 0 || !Matches(rule.rule, key)) continue;
        // A negative count is never lowered, so such a rule keeps answering until it is cleared.
        if (rule.remaining > 0) --rule.remaining;
        return rule.rule.status;
    }
    return 0;
}

}  // namespace qmxsim
