/*
 * Turns the simulated board's output history into on and off times for one output, and reads a
 * board meter's counters.
 */
#include "tests/meters/board_pulses.h"

#include "sim/qmxsim.h"

namespace vorn::test {

std::vector<BoardPulse> BoardPulsesOf(int output) {
    std::vector<qmxsim_output_change> changes(QMXSIM_OUTPUT_HISTORY_CAPACITY);
    int n = qmxsim_output_history(0, changes.data(), static_cast<int>(changes.size()));
    changes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const uint32_t bit = 1u << (output - 1);
    std::vector<BoardPulse> pulses;
    for (const auto& c : changes) {
        // An entry holds the whole output word, so changes of other outputs are passed over.
        if ((c.old_word & bit) == (c.new_word & bit)) continue;
        if (c.new_word & bit) {
            // An off edge with no recorded on edge before it yields no pulse.
            pulses.push_back({c.time_ns, 0});
        } else if (!pulses.empty()) {
            pulses.back().offNs = c.time_ns;
        }
    }
    return pulses;
}

namespace {
qmxsim_meter_state Meter(int meter) {
    qmxsim_meter_state state{};
    qmxsim_meter_get(meter, &state);
    return state;
}
}  // namespace

uint32_t BoardMeterCount(int meter) { return Meter(meter).count; }
uint32_t BoardShortPulses(int meter) { return Meter(meter).short_pulses; }

}  // namespace vorn::test
