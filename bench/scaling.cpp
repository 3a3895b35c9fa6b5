// Costs against the number of processes on the machine. With 1, 4, 16 and 64
// processes attached to the library and the simulated board, the last to come
// (the probe) measures its own attach to the board and to the library, the
// machine's first DeviceInit, ReadSwitch, an output refresh, the lamp tick and
// the event latency; each figure stands beside the same figure with 1
// process. The other processes only hold their attachments, as idle hosts do.
// The probe receives the events and its main thread reads them, so the count
// of processes stays what the row says. The counts take turns over a few
// rounds, so that the machine's changing load falls on all of them alike.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/lamp_flips.h"
#include "bench/latency_reader.h"
#include "bench/processes.h"
#include "bench/results.h"
#include "libvorn.h"
#include "sim/qmxsim.h"

namespace vorn::bench {

namespace {

constexpr int kProcessCounts[] = {1, 4, 16, 64};
constexpr int32_t kQuerySwitch = 5;
constexpr int32_t kRefreshOutput = 20;
constexpr int32_t kFlashOutput = 1;  // follows generator 0
constexpr double kFlatWithin = 2.0;
constexpr double kLostNs = 1e9;  // a change never seen counts as one second late
constexpr char kEventKey[] = "event";

struct Figure {
    const char* key;
    const char* name;
    bool judged;  // the figure must stay within kFlatWithin of its 1-process value
};

constexpr Figure kFigures[] = {
    {"board_attach", "attach to the simulated board (the process's first call)", false},
    {"library_attach", "attach of the library", false},
    {"device_init", "first DeviceInit on the machine", true},
    {"read_switch", "ReadSwitch(n), median", false},
    {"refresh", "output refresh (OutputOn/OutputOff: one port request), median", false},
    {"lamp_tick", "lamp tick mean", false},
    {"event_p50", "event latency median, switch change to ReadSwitch", true},
    {"event_p99", "event latency p99, switch change to ReadSwitch", true},
};

// Samples by key, in ns: a figure's key, or kEventKey for one event latency.
using Measured = std::map<std::string, std::vector<double>>;

template <typename Call>
double MedianNsPerCall(int batches, int callsPerBatch, Call call) {
    std::vector<double> perCall;
    for (int b = 0; b < batches; ++b) {
        const uint64_t start = NowNs();
        for (int i = 0; i < callsPerBatch; ++i) call(i);
        perCall.push_back(static_cast<double>(NowNs() - start) / callsPerBatch);
    }
    return Summarize(perCall).median;
}

std::vector<double> EventLatencies(int rounds) {
    std::mt19937 random(3);
    std::vector<double> latencies;
    for (int i = 0; i < rounds; ++i) {
        QuietGap(random);
        const double ns = EventLatencyNs(i);
        latencies.push_back(ns >= 0 ? ns : kLostNs);
    }
    return latencies;
}

double LampTickNs(std::size_t ticks) {
    FlipRecorder recorder;
    LampFlash(kFlashOutput, 0x80 | 0);
    GeneratorFlips flips;
    const std::size_t wanted = ticks * kStepsPerCycle / (kReloads[0] * kTicksPerCycle);
    if (!recorder.RecordFlips(wanted, flips)) return 0;
    return MeanTickOverWholeCycles(flips.flips[0], 0);
}

Measured Probe(const BenchBoard& board, bool quick) {
    Measured m;
    m["board_attach"] = {board.BoardAttachNs()};
    m["library_attach"] = {board.LibraryAttachNs()};
    const uint64_t start = NowNs();
    DeviceInit();
    m["device_init"] = {static_cast<double>(NowNs() - start)};
    DebounceSet(0);
    m["read_switch"] = {MedianNsPerCall(15, 20000, [](int) { ReadSwitch(kQuerySwitch); })};
    m["refresh"] = {MedianNsPerCall(15, 1000, [](int i) { (i % 2 == 0 ? OutputOn : OutputOff)(kRefreshOutput); })};
    m["lamp_tick"] = {LampTickNs(quick ? 400 : 500)};
    m[kEventKey] = EventLatencies(quick ? 300 : 1000);
    return m;
}

// A figure's value from every round's samples.
double FigureValue(const Measured& measured, const std::string& key) {
    if (key == "event_p50") return Summarize(measured.at(kEventKey)).median;
    if (key == "event_p99") return Summarize(measured.at(kEventKey)).p99;
    return Summarize(measured.at(key)).median;
}

bool MeasureWith(const std::string& prefix, int processes, bool quick, Measured& measured) {
    bool ok = true;
    {
        std::vector<std::unique_ptr<MeasuringProcess>> others;
        for (int p = 1; p < processes; ++p) {
            others.push_back(std::make_unique<MeasuringProcess>(std::vector<std::string>{
                SelfPath(), "--scaling-guest", prefix}));
        }
        for (auto& other : others) ok = ok && other->ReadResultLines() == std::vector<std::string>{"ready"};
        if (ok) {
            MeasuringProcess probe({SelfPath(), "--scaling-probe", prefix, quick ? "quick" : "full"});
            std::size_t lines = 0;
            for (const std::string& line : probe.ReadResultLines()) {
                char key[64];
                double ns = 0;
                if (std::sscanf(line.c_str(), "%63s %lf", key, &ns) != 2) continue;
                measured[key].push_back(ns);
                ++lines;
            }
            ok = probe.Wait() == 0 && lines > 0;
        }
    }  // the others are killed here
    SweepLeftovers(prefix);
    return ok;
}

void EmitScalingRows(const std::map<int, Measured>& byCount) {
    const Measured& one = byCount.at(1);
    for (const Figure& figure : kFigures) {
        const double base = FigureValue(one, figure.key);
        for (const auto& [count, measured] : byCount) {
            const double value = FigureValue(measured, figure.key);
            const double ratio = base > 0 ? value / base : 0;
            const bool first = count == 1;
            EmitRow({"With " + std::to_string(count) + (first ? " process: " : " processes: ") + figure.name,
                     FormatDuration(value), first ? "" : "1 process " + FormatDuration(base),
                     first ? "" : FormatRatio(ratio), figure.judged ? "<= " + FormatRatio(kFlatWithin) + " of 1" : "-",
                     figure.judged && !first ? Verdict(ratio <= kFlatWithin) : ""});
        }
    }
}

}  // namespace

int RunScalingGuest(const std::vector<std::string>& args) {
    if (args.size() != 1) return 2;
    BenchBoard board(args[0], BenchBoard::Role::kGuest);
    if (!board.Ready()) return 1;
    const char ready[] = "ready\n";
    if (write(kResultFd, ready, sizeof ready - 1) != sizeof ready - 1) return 1;
    close(kResultFd);  // the measurement reads up to here
    for (;;) pause();  // until the measurement is over and kills it
}

int RunScalingProbe(const std::vector<std::string>& args) {
    if (args.size() != 2) return 2;
    BenchBoard board(args[0], BenchBoard::Role::kGuest);
    if (!board.Ready()) return 1;
    std::string out;
    for (const auto& [key, samples] : Probe(board, args[1] == "quick")) {
        for (double ns : samples) out += key + " " + std::to_string(ns) + "\n";
    }
    return write(kResultFd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

int RunScaling(const GroupOptions& options) {
    std::map<int, Measured> byCount;
    const int rounds = options.quick ? 1 : 3;
    for (int round = 0; round < rounds; ++round) {
        for (int count : kProcessCounts) {
            std::fprintf(stderr, "vorn-bench: scaling, round %d: %d attached\n", round + 1, count);
            const std::string prefix = options.prefix + "r" + std::to_string(round) + "n" + std::to_string(count) + "_";
            if (!MeasureWith(prefix, count, options.quick, byCount[count])) {
                std::fprintf(stderr, "vorn-bench: the measurement with %d processes failed\n", count);
                return 1;
            }
        }
    }
    EmitScalingRows(byCount);
    return 0;
}

}  // namespace vorn::bench
