/*
 * Counts the on-pulses of wired outputs, deciding when an output goes off whether its pulse was
 * long enough.
 */
#include "sim/meters.h"

namespace qmxsim {

namespace {
// Output 0 stands for an unwired meter and is tested first, since it would make the shift count
// negative.
bool OutputOn(uint32_t word, int output) { return output >= 1 && (word & (1u << (output - 1))) != 0; }
}  // namespace

void MetersReset(Board& board) {
    for (Meter& meter : board.meters) meter = Meter{};
}

// Wiring starts from a fresh Meter, so earlier counts are dropped.
void WireMeter(Board& board, int meter, int output, uint32_t min_on_ms, uint64_t now) {
    Meter& wired = board.meters[meter];
    wired = Meter{};
    wired.output = output;
    wired.min_on_ms = min_on_ms == 0 ? QMXSIM_METER_DEFAULT_MIN_ON_MS : min_on_ms;
    // An output that is on already starts its pulse now.
    wired.on = OutputOn(board.outputs.word, output) ? 1 : 0;
    wired.on_since_ns = now;
}

void MetersOnOutputChange(Board& board, uint32_t old_word, uint32_t new_word, uint64_t now) {
    for (Meter& meter : board.meters) {
        if (meter.output == 0) continue;
        bool was_on = OutputOn(old_word, meter.output);
        bool is_on = OutputOn(new_word, meter.output);
        if (is_on == was_on) continue;
        if (is_on) {
            meter.on = 1;
            meter.on_since_ns = now;
            continue;
        }
        if (!meter.on) continue;
        meter.on = 0;
        // With a 50 ms minimum, on at 1000 ms and off at 1050 ms steps the meter, while off at
        // 1049 ms counts as a short pulse.
        if (now - meter.on_since_ns >= meter.min_on_ms * kNsPerMs) {
            ++meter.count;
        } else {
            ++meter.short_pulses;
        }
    }
}

qmxsim_meter_state MeterState(const Board& board, int meter) {
    const Meter& wired = board.meters[meter];
    return qmxsim_meter_state{wired.output, wired.min_on_ms, wired.count, wired.short_pulses};
}

}  // namespace qmxsim
