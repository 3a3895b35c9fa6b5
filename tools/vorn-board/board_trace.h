// The board's signals over time, for a Value Change Dump: the 32 outputs, the
// 32 switches as the world set them (made 1), each fitted hopper's motor
// (running 1) and each wired meter's coil (pulsed 1), taken from the board's
// output history and input history.
#ifndef VORN_BOARD_BOARD_TRACE_H
#define VORN_BOARD_BOARD_TRACE_H

#include <cstdint>
#include <vector>

#include "cabinet_names.h"
#include "vcd_writer.h"

namespace vorn_board {

// One entry of either history, in the order of the board clock.
struct BoardChange {
    uint64_t time_ns = 0;
    bool output = false;       // an output change, else a switch change
    uint32_t output_word = 0;  // output: the word after it
    uint32_t old_word = 0;     // output: the word before it
    int switch_number = 0;     // switch: 1..32
    bool made = false;         // switch: its level after it
};

// The levels of all signals at one moment.
struct BoardLevels {
    uint32_t outputs = 0;  // bit n-1: output n on
    uint32_t made = 0;     // bit n-1: switch n made
};

class BoardTrace {
public:
    // Declares the signals on `writer`, named from `names`; reads which
    // hoppers are fitted and which meters wired.
    BoardTrace(VcdWriter& writer, const CabinetNames& names);

    // Starts the dump at board time `origin_ns` (VCD time 0) with `levels`.
    void Start(uint64_t origin_ns, const BoardLevels& levels, const std::string& comment);
    void Apply(const BoardChange& change);
    // Marks board time `time_ns` as reached.
    void Reach(uint64_t time_ns) { writer_.Reach(VcdTime(time_ns)); }

    const BoardLevels& Levels() const { return levels_; }

private:
    struct Derived {
        int output;       // 1..32
        bool active_low;  // the signal is 1 while the output is off
        int signal;
    };
    uint64_t VcdTime(uint64_t time_ns) const { return time_ns > origin_ns_ ? (time_ns - origin_ns_) / 1000 : 0; }
    std::vector<bool> SignalLevels() const;

    VcdWriter& writer_;
    int outputSignal_[32] = {};
    int switchSignal_[32] = {};
    std::vector<Derived> derived_;  // hopper motors, meter coils
    BoardLevels levels_;
    uint64_t origin_ns_ = 0;
};

// The changes of both histories after the given sequence numbers, merged in
// time order; the sequence numbers move to the newest read.
std::vector<BoardChange> ReadBoardChanges(uint64_t& output_after, uint64_t& input_after);

// Applies `change` to `levels`.
void ApplyChange(BoardLevels& levels, const BoardChange& change);

}  // namespace vorn_board

#endif
