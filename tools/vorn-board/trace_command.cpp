// trace: the board's signals as a Value Change Dump for waveform viewers and
// logic-analyser software.
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "board_report.h"
#include "board_trace.h"
#include "commands.h"
#include "interruption.h"

namespace vorn_board {

namespace {

constexpr uint64_t kNsPerS = 1000000000;
constexpr auto kFollowPoll = std::chrono::milliseconds(20);

struct TraceArgs {
    std::string vcd;
    std::string layout;
    double seconds = 0;
    bool follow = false;
};

BoardLevels CurrentLevels() {
    BoardLevels levels;
    uint32_t reported = 0, raw = 0;
    Checked(qmxsim_outputs_read(&levels.outputs));
    Checked(qmxsim_inputs_read(&reported, &raw));
    levels.made = ~raw;
    return levels;
}

// The levels before the oldest change of the histories: the output word
// before its oldest change; a switch with changes open (as the world leaves it
// at power-on and reset), the others as they are `now`.
BoardLevels LevelsBefore(const std::vector<BoardChange>& changes, BoardLevels levels) {
    bool outputSeen = false;
    for (const BoardChange& change : changes) {
        if (change.output && !outputSeen) {
            levels.outputs = change.old_word;
            outputSeen = true;
        }
        if (!change.output) levels.made &= ~(1u << (change.switch_number - 1));
    }
    return levels;
}

std::string Comment(uint64_t origin_ns) {
    char board[80] = {};
    qmxsim_board_name(board, sizeof board);
    return "vorn-board trace of board " + std::string(board) + "; time 0 is board clock " + std::to_string(origin_ns) +
           " ns; switches are 1 while made, as switch settings and pulses made them (hopper sensors excepted)";
}

struct FileCloser {
    void operator()(FILE* file) const {
        if (file) std::fclose(file);
    }
};

int Trace(const TraceArgs& args) {
    CabinetNames names = args.layout.empty() ? CabinetNames{} : ReadCabinetNames(args.layout);
    std::unique_ptr<FILE, FileCloser> file(std::fopen(args.vcd.c_str(), "w"));
    if (!file) throw vorn_tools::Failure("cannot write " + args.vcd);
    VcdWriter writer(file.get(), "1 us");
    BoardTrace trace(writer, names);

    uint64_t outputAfter = 0, inputAfter = 0;
    if (args.follow) {
        // Past the histories first, then the levels: a change in between is
        // in both, and applying it again changes nothing.
        ReadBoardChanges(outputAfter, inputAfter);
        uint64_t now = qmxsim_now_ns();
        trace.Start(now, CurrentLevels(), Comment(now));
    } else {
        // The levels first: every change after them is in the histories.
        uint64_t now = qmxsim_now_ns();
        BoardLevels levels = CurrentLevels();
        std::vector<BoardChange> changes = ReadBoardChanges(outputAfter, inputAfter);
        uint64_t window = uint64_t(std::llround(args.seconds * double(kNsPerS)));
        uint64_t origin = args.seconds > 0  ? (now > window ? now - window : 0)
                          : changes.empty() ? now
                                            : changes.front().time_ns;
        levels = LevelsBefore(changes, levels);
        auto first = changes.begin();
        for (; first != changes.end() && first->time_ns <= origin; ++first) ApplyChange(levels, *first);
        trace.Start(origin, levels, Comment(origin));
        for (; first != changes.end(); ++first) trace.Apply(*first);
    }
    if (args.follow) {
        vorn_tools::InterruptionGuard interruption;
        // One more read after the interruption: the changes up to it are in.
        for (bool last = false; !last;) {
            last = interruption.Interrupted();
            if (!last) std::this_thread::sleep_for(kFollowPoll);
            for (const BoardChange& change : ReadBoardChanges(outputAfter, inputAfter)) trace.Apply(change);
            writer.Flush();
        }
    }
    // Readers keep the changes up to the last time named.
    trace.Reach(qmxsim_now_ns());
    if (std::fflush(file.get()) != 0) throw vorn_tools::Failure("cannot write " + args.vcd);
    return 0;
}

}  // namespace

void AddTraceCommand(vorn_tools::Tool& tool) {
    auto args = std::make_shared<TraceArgs>();
    CLI::App* trace = tool.Command(tool.App(), "trace",
                                   "Write the board's signals as a Value Change Dump (GTKWave, PulseView)");
    trace->footer(
        "Signals, in microseconds: the 32 outputs (outputs.outN), the 32 switches (switches.swN, 1 while made, as "
        "switch settings and pulses made them; hopper sensors are not among them), each fitted hopper's motor "
        "(hoppers.hopperH_motor, 1 while running) and each wired meter's coil (meters.meterM_coil), from the "
        "board's output and input histories (their newest 4096 changes each). With --layout, the names of the "
        "layout follow the numbers (out9_Start_lamp). Time 0 is the start of the trace.");
    trace->add_option("--vcd", args->vcd, "the file to write")->required();
    auto* seconds = trace->add_option("--seconds", args->seconds, "only the last S seconds (default: all the history)")
                        ->check(CLI::PositiveNumber);
    trace->add_flag("--follow", args->follow, "the changes from now on, until interrupted (Ctrl-C)")->excludes(seconds);
    trace->add_option("--layout", args->layout, "cabinet layout file (JSON) that names the signals")->check(CLI::ExistingFile);
    tool.OnRun(trace, [args] { return Trace(*args); });
}

}  // namespace vorn_board
