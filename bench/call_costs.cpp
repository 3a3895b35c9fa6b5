// The cost of one call of the hot queries and output writes, called through
// the shared library as a host calls them, each beside the bare cost of what
// it cannot avoid: one lock/unlock pair of the platform layer's lock on the
// library's own state lock, one atomic load from the shared block behind a
// bare exported function of another shared library, or both locks around one
// port request straight to the board's driver.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <map>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/host_library.h"
#include "bench/results.h"
#include "driver/driver_records.h"

extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace vorn::bench {

namespace {

constexpr int32_t kSwitch = 5;
constexpr int32_t kLatched = 0x4000;
constexpr int32_t kSteadyOutput = 20;
constexpr unsigned long kDioPortOfBoardPort1 = 2;  // dio_ port 2 is byte 1, outputs 9..16

HostLibrary lib;
uint32_t (*bareQuery)() = nullptr;  // bench/bare_query.cpp, pointed at the block's input word

// Loads the floor of an exported query, as the library is loaded.
bool LoadBareQuery(const std::atomic<uint32_t>& word) {
    void* handle = dlopen(VORN_BENCH_BARE_QUERY, RTLD_NOW | RTLD_LOCAL);
    auto pointAt = handle ? reinterpret_cast<void (*)(const std::atomic<uint32_t>*)>(dlsym(handle, "BareQueryPointAt"))
                          : nullptr;
    bareQuery = handle ? reinterpret_cast<uint32_t (*)()>(dlsym(handle, "BareQuery")) : nullptr;
    if (!pointAt || !bareQuery) {
        std::fprintf(stderr, "vorn-bench: %s\n", handle ? "the bare query is not exported" : dlerror());
        return false;
    }
    pointAt(&word);
    return true;
}

void AtomicLoad(benchmark::State& state) {
    const auto& word = lib.Block().inputWord;
    for (auto _ : state) benchmark::DoNotOptimize(word.load(std::memory_order_acquire));
}

void ExportedAtomicLoad(benchmark::State& state) {
    auto query = bareQuery;
    for (auto _ : state) benchmark::DoNotOptimize(query());
}

void LockPair(benchmark::State& state) {
    for (auto _ : state) {
        platform::AcquireLock(*lib.stateLock);
        platform::ReleaseLock(*lib.stateLock);
    }
}

void ReadSwitchPlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lib.readSwitch(kSwitch));
}

void ReadSwitchLatched(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lib.readSwitch(kSwitch | kLatched));
}

void SwitchClosesQuery(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lib.switchCloses(kSwitch - 1));
}

void ReadInputDword(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(lib.dioReadDword(0));
}

void OutputOnUnchanged(benchmark::State& state) {
    lib.outputOn(kSteadyOutput);
    for (auto _ : state) lib.outputOn(kSteadyOutput);
}

void WriteChangedByte(benchmark::State& state) {
    unsigned char value = 0;
    for (auto _ : state) lib.dioWriteByte(kDioPortOfBoardPort1, value ^= 1);
}

// What a write of one changed byte cannot avoid: both locks, in their order,
// around one port request straight to the driver.
void LockedPortRequest(benchmark::State& state) {
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_OUTPUT(1);
    for (auto _ : state) {
        request.data ^= 1;
        platform::AcquireLock(*lib.stateLock);
        platform::AcquireLock(*lib.driverLock);
        benchmark::DoNotOptimize(QMX_CTLCODE(CTL_PORT, ACCESS_SET, &request));
        platform::ReleaseLock(*lib.driverLock);
        platform::ReleaseLock(*lib.stateLock);
    }
}

// Keeps the median of every benchmark's repetitions, by benchmark name.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
    std::map<std::string, double> medians;
};

struct Comparison {
    const char* figure;
    const char* benchmark;
    const char* floorName;
    const char* floorBenchmark;
    double targetRatio;  // 0: none
};

constexpr Comparison kComparisons[] = {
    {"ReadSwitch(n)", "ReadSwitchPlain", "lock/unlock pair", "LockPair", 1.3},
    {"ReadSwitch(0x4000 + n), latched", "ReadSwitchLatched", "lock/unlock pair", "LockPair", 1.5},
    {"SwitchCloses(i)", "SwitchClosesQuery", "atomic load behind a bare export", "ExportedAtomicLoad", 1.2},
    {"dio_readdword(0)", "ReadInputDword", "atomic load behind a bare export", "ExportedAtomicLoad", 1.2},
    {"Atomic load behind a bare export, for scale", "ExportedAtomicLoad", "atomic load", "AtomicLoad", 0},
    {"OutputOn(n), word unchanged", "OutputOnUnchanged", "lock/unlock pair", "LockPair", 0},
    {"dio_writebyte: WriteOutputWord of one changed byte", "WriteChangedByte", "both locks + bare port request",
     "LockedPortRequest", 0},
};

void Register(const char* name, void (*function)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, function)
        ->Repetitions(9)
        ->ReportAggregatesOnly(true)
        ->MinTime(0.1)
        ->Unit(benchmark::kNanosecond);
}

void EmitComparison(const Comparison& c, const std::map<std::string, double>& medians) {
    auto value = medians.find(c.benchmark);
    auto floor = medians.find(c.floorBenchmark);
    if (value == medians.end() || floor == medians.end()) {
        EmitRow({c.figure, "not measured", c.floorName, "", "", "MISS"});
        return;
    }
    double ratio = value->second / floor->second;
    bool hasTarget = c.targetRatio > 0;
    EmitRow({c.figure, FormatDuration(value->second), std::string(c.floorName) + " " + FormatDuration(floor->second),
             FormatRatio(ratio), hasTarget ? "<= " + FormatRatio(c.targetRatio) : "-",
             hasTarget ? Verdict(ratio <= c.targetRatio) : ""});
}

}  // namespace

int RunCallCosts(const std::string& prefix) {
    BenchBoard board(prefix, BenchBoard::Role::kOwner, BenchBoard::Core::kNoCore);
    if (!board.Ready() || !LoadHostLibrary(prefix, lib) || !LoadBareQuery(lib.Block().inputWord)) return 1;
    Register("AtomicLoad", AtomicLoad);
    Register("ExportedAtomicLoad", ExportedAtomicLoad);
    Register("LockPair", LockPair);
    Register("ReadSwitchPlain", ReadSwitchPlain);
    Register("ReadSwitchLatched", ReadSwitchLatched);
    Register("SwitchClosesQuery", SwitchClosesQuery);
    Register("ReadInputDword", ReadInputDword);
    Register("OutputOnUnchanged", OutputOnUnchanged);
    Register("WriteChangedByte", WriteChangedByte);
    Register("LockedPortRequest", LockedPortRequest);
    // Repetitions of all benchmarks interleaved: a noisy moment hits figure and floor alike.
    char name[] = "vorn-bench";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char* argv[] = {name, interleave, nullptr};
    int argc = 2;
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    for (const Comparison& c : kComparisons) EmitComparison(c, collector.medians);
    return 0;
}

}  // namespace vorn::bench
