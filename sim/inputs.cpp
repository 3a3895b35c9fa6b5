/*
 * Turns contact levels into reported levels and input events. The manual switches and the hopper
 * sensors combine into a raw word; a bit that differs from the reported word is reported, with an
 * event, once it has stood for its port's debounce time. Direct changes go through UpdateContacts
 * at once, while pulse ends and debounce expiries are offered as a next due time and carried out
 * by RunInputsDue. In the words a 0 bit means made.
 */
#include "sim/inputs.h"

#include <algorithm>

#include "sim/events.h"
#include "sim/hopper.h"

namespace qmxsim {

namespace {
constexpr uint32_t kAllOpen = 0xFFFFFFFFu;

uint32_t Bit(int index) { return 1u << index; }

// kNever while both levels agree, so a bounce that falls back to the reported level in time
// cancels its own pending report.
uint64_t DebounceDue(const InputState& inputs, int index) {
    if (((inputs.raw_word ^ inputs.reported_word) & Bit(index)) == 0) return kNever;
    // A level that changed at 100 ms on a port with 5 ms of debounce is due at 105 ms; with 0 ms
    // it is due at the change itself, so UpdateContacts reports it in the same call.
    return inputs.raw_since_ns[index] + inputs.debounce_ms[PortOfSwitch(index)] * kNsPerMs;
}

// Reports every level that has been stable for its port's debounce time.
void ReportSettledLevels(Board& board, uint64_t now) {
    InputState& inputs = board.inputs;
    for (int index = 0; index < kSwitches; ++index) {
        if (DebounceDue(inputs, index) > now) continue;
        // Only differing bits get this far, so a toggle brings the reported bit to the raw level.
        inputs.reported_word ^= Bit(index);
        bool now_high = (inputs.reported_word & Bit(index)) != 0;
        EmitInputEvent(board, PortOfSwitch(index), BitOfSwitch(index), now_high);
    }
}
}  // namespace

void InputsPowerOn(Board& board, uint64_t now) {
    InputState& inputs = board.inputs;
    std::fill(std::begin(inputs.enabled), std::end(inputs.enabled), 0);
    std::fill(std::begin(inputs.bit_mask), std::end(inputs.bit_mask), 0);
    std::fill(std::begin(inputs.debounce_ms), std::end(inputs.debounce_ms), 0);
    InputsResetWorld(board, now);
}

void InputsResetWorld(Board& board, uint64_t now) {
    InputState& inputs = board.inputs;
    // Setting the three words alike leaves no difference to settle, which is why no events follow.
    inputs.manual_word = inputs.raw_word = inputs.reported_word = kAllOpen;
    std::fill(std::begin(inputs.raw_since_ns), std::end(inputs.raw_since_ns), now);
    std::fill(std::begin(inputs.pulse_end_ns), std::end(inputs.pulse_end_ns), kNever);
}

void RecordInputChange(Board& board, int kind, int target, int fault, int64_t value, uint64_t now) {
    board.input_history.Append(qmxsim_input_change{0, now, kind, target, fault, 0, value});
}

void SetManualSwitch(Board& board, int index, bool made, uint64_t now) {
    InputState& inputs = board.inputs;
    // Drops a pulse still running, whose end would otherwise open the switch after this newer
    // setting.
    inputs.pulse_end_ns[index] = kNever;
    if (made) {
        inputs.manual_word &= ~Bit(index);
    } else {
        inputs.manual_word |= Bit(index);
    }
    UpdateContacts(board, now);
}

void StartSwitchPulse(Board& board, int index, uint64_t made_ns, uint64_t now) {
    SetManualSwitch(board, index, true, now);
    // Must come after SetManualSwitch, which clears the pulse end.
    board.inputs.pulse_end_ns[index] = now + made_ns;
}

void UpdateContacts(Board& board, uint64_t now) {
    InputState& inputs = board.inputs;
    // With 0 as made, AND lets either source close the contact.
    uint32_t contacts = inputs.manual_word & HopperSensorLevels(board);
    uint32_t changed = contacts ^ inputs.raw_word;
    for (int index = 0; index < kSwitches; ++index) {
        // Bits that did not change keep their start time, so activity on one switch does not
        // prolong another's debounce.
        if (changed & Bit(index)) inputs.raw_since_ns[index] = now;
    }
    // Stored before the report step, which compares this word with the reported one.
    inputs.raw_word = contacts;
    ReportSettledLevels(board, now);
}

uint64_t InputsNextDue(const Board& board) {
    const InputState& inputs = board.inputs;
    uint64_t due = kNever;
    for (int index = 0; index < kSwitches; ++index) {
        due = std::min({due, inputs.pulse_end_ns[index], DebounceDue(inputs, index)});
    }
    return due;
}

void RunInputsDue(Board& board, uint64_t now) {
    InputState& inputs = board.inputs;
    bool pulse_ended = false;
    for (int index = 0; index < kSwitches; ++index) {
        if (inputs.pulse_end_ns[index] > now) continue;
        inputs.pulse_end_ns[index] = kNever;
        inputs.manual_word |= Bit(index);
        RecordInputChange(board, QMXSIM_INPUT_PULSE_END, index + 1, 0, 0, now);
        pulse_ended = true;
    }
    if (pulse_ended) {
        // One update serves all pulses that ended in this round; their debounce starts at `now`.
        UpdateContacts(board, now);
    } else {
        ReportSettledLevels(board, now);
    }
}

uint8_t ReportedInputPort(const Board& board, int port) {
    return static_cast<uint8_t>(board.inputs.reported_word >> vorn::driver::PortByteShift(port));
}

void ConfigureInputEnable(Board& board, uint32_t port_mask, uint8_t enable, uint8_t bit_mask) {
    for (int port = 0; port < kInputConfigPorts; ++port) {
        if ((port_mask & (1u << port)) == 0) continue;
        board.inputs.enabled[port] = enable;
        board.inputs.bit_mask[port] = bit_mask;
    }
}

// The value is read whenever a due time is computed, so it also applies to changes already
// waiting: a level changed at 100 ms becomes due at 110 ms if 50 ms is lowered to 10.
void ConfigureDebounce(Board& board, uint32_t port_mask, uint8_t debounce_ms) {
    for (int port = 0; port < kInputConfigPorts; ++port) {
        if (port_mask & (1u << port)) board.inputs.debounce_ms[port] = debounce_ms;
    }
    // A due time that moved earlier wakes the receiver's thread on release.
}

}  // namespace qmxsim
