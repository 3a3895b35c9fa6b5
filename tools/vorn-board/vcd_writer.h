// A Value Change Dump of one-bit signals, as logic analysers and waveform
// viewers read it: the declarations, the levels at time 0, then each change
// under its time. Times are whole units of the timescale and never go back.
#ifndef VORN_BOARD_VCD_WRITER_H
#define VORN_BOARD_VCD_WRITER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vorn_board {

class VcdWriter {
public:
    // `out` stays open; the writer only writes to it.
    VcdWriter(FILE* out, std::string timescale);

    // Declares a signal in `scope` before Start; returns its index. The name
    // is made a VCD identifier (letters, digits and '_').
    int AddSignal(const std::string& scope, const std::string& name);

    // The header (with `comment`) and every signal's level at time 0.
    void Start(const std::string& comment, const std::vector<bool>& levels);
    // A level of signal `index` at `time`; only real changes are written. A
    // time before the last one written is taken as the last one.
    void Change(uint64_t time, int index, bool level);
    // Marks `time` as reached, so that readers keep the changes up to it.
    void Reach(uint64_t time);
    void Flush() { std::fflush(out_); }

private:
    struct Signal {
        std::string scope, name, code;
        bool level = false;
    };
    void WriteTime(uint64_t time);

    FILE* out_;
    std::string timescale_;
    std::vector<Signal> signals_;
    uint64_t time_ = 0;
    bool timeWritten_ = false;
};

// A VCD identifier made of `text`: anything but letters, digits and '_' becomes '_'.
std::string VcdName(const std::string& text);

}  // namespace vorn_board

#endif
