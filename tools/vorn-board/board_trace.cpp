/*
 * Turns the board's output and input histories into signal changes for a VCD writer. The
 * BoardTrace constructor declares the signals, Start fixes the time origin and the first levels,
 * and Apply then takes the changes that ReadBoardChanges has merged into time order. Only two
 * words of state are kept, outputs and made switches; motor and coil signals are computed from the
 * output word each time.
 */
#include "board_trace.h"

#include <algorithm>

#include "board_report.h"

namespace vorn_board {

namespace {

// `n` must be 1..32: Bit(1) is 0x1 and Bit(32) is 0x80000000.
constexpr uint32_t Bit(int n) { return 1u << (n - 1); }

std::string Named(const std::string& base, const std::string& name) { return name.empty() ? base : base + "_" + name; }

// Pages through a history from the entry after `after`, moving `after` to the last sequence number
// read. With nothing new it stays as it was.
template <typename Entry>
std::vector<Entry> ReadAll(int (*read)(uint64_t, Entry*, int), uint64_t& after) {
    std::vector<Entry> all;
    Entry batch[256];
    for (;;) {
        int count = Checked(read(after, batch, 256));
        all.insert(all.end(), batch, batch + count);
        if (count > 0) after = batch[count - 1].seq;
        // A short batch marks the end: 300 entries come as 256 and 44, while exactly 256 take one
        // more, empty read.
        if (count < 256) return all;
    }
}

}  // namespace

// Hoppers and meters are looked up once, here; one fitted or wired later gets no signal in this
// trace.
BoardTrace::BoardTrace(VcdWriter& writer, const CabinetNames& names) : writer_(writer) {
    for (int n = 1; n <= 32; ++n) {
        outputSignal_[n - 1] = writer_.AddSignal("outputs", Named("out" + std::to_string(n), names.outputs[n - 1]));
    }
    for (int n = 1; n <= 32; ++n) {
        switchSignal_[n - 1] = writer_.AddSignal("switches", Named("sw" + std::to_string(n), names.switches[n - 1]));
    }
    for (int h = 0; h < QMXSIM_HOPPERS; ++h) {
        qmxsim_hopper_state hopper{};
        Checked(qmxsim_hopper_get(h, &hopper));
        if (!hopper.fitted) continue;
        int signal = writer_.AddSignal("hoppers", Named("hopper" + std::to_string(h), names.hoppers[h]) + "_motor");
        derived_.push_back({hopper.config.motor_output, hopper.config.motor_active_low != 0, signal});
    }
    for (int m = 0; m < QMXSIM_METERS; ++m) {
        qmxsim_meter_state meter{};
        Checked(qmxsim_meter_get(m, &meter));
        if (meter.output == 0) continue;
        int signal = writer_.AddSignal("meters", Named("meter" + std::to_string(m), names.meters[m]) + "_coil");
        // A coil follows its output directly, so it is never active low.
        derived_.push_back({meter.output, false, signal});
    }
}

// Positions in the result are the signal numbers AddSignal returned, so the writer must hold just
// this trace's signals, numbered from 0.
std::vector<bool> BoardTrace::SignalLevels() const {
    std::vector<bool> levels(size_t(64 + derived_.size()));
    for (int n = 1; n <= 32; ++n) {
        levels[size_t(outputSignal_[n - 1])] = (levels_.outputs & Bit(n)) != 0;
        levels[size_t(switchSignal_[n - 1])] = (levels_.made & Bit(n)) != 0;
    }
    // The comparison inverts active-low signals: a motor on output 5 with bit 4 clear gives false
    // != true, so it shows as running.
    for (const Derived& d : derived_)
        levels[size_t(d.signal)] = ((levels_.outputs & Bit(d.output)) != 0) != d.active_low;
    return levels;
}

// Must precede Apply, which needs both the origin and the starting levels.
void BoardTrace::Start(uint64_t origin_ns, const BoardLevels& levels, const std::string& comment) {
    origin_ns_ = origin_ns;
    levels_ = levels;
    writer_.Start(comment, SignalLevels());
}

// Hands every signal to the writer, changed or not, since one output can drive several derived
// signals.
void BoardTrace::Apply(const BoardChange& change) {
    ApplyChange(levels_, change);
    std::vector<bool> levels = SignalLevels();
    uint64_t time = VcdTime(change.time_ns);
    // Derived signals follow their outputs at the same time.
    for (size_t i = 0; i < levels.size(); ++i) writer_.Change(time, int(i), levels[i]);
}

void ApplyChange(BoardLevels& levels, const BoardChange& change) {
    if (change.output) {
        // The whole word is replaced, so output changes must be applied in order; a switch change
        // touches one bit.
        levels.outputs = change.output_word;
    } else if (change.made) {
        levels.made |= Bit(change.switch_number);
    } else {
        levels.made &= ~Bit(change.switch_number);
    }
}

// The two histories have separate sequence numbers; keep both between calls to receive only newer
// changes.
std::vector<BoardChange> ReadBoardChanges(uint64_t& output_after, uint64_t& input_after) {
    std::vector<BoardChange> changes;
    for (const qmxsim_output_change& c : ReadAll(qmxsim_output_history, output_after)) {
        changes.push_back({c.time_ns, true, c.new_word, c.old_word, 0, false});
    }
    for (const qmxsim_input_change& c : ReadAll(qmxsim_input_history, input_after)) {
        bool made = false;
        switch (c.kind) {
            case QMXSIM_INPUT_SWITCH: made = c.value != 0; break;
            case QMXSIM_INPUT_PULSE: made = true; break;
            case QMXSIM_INPUT_PULSE_END: made = false; break;
            default: continue;  // hopper loads and faults are no signal
        }
        changes.push_back({c.time_ns, false, 0, 0, c.target, made});
    }
    // Stable: each history is in order already, and equal times keep outputs first.
    std::stable_sort(changes.begin(), changes.end(),
                     [](const BoardChange& a, const BoardChange& b) { return a.time_ns < b.time_ns; });
    return changes;
}

}  // namespace vorn_board
