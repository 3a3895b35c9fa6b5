// ReadSwitch under contention: 4 host processes with 2 threads each call it
// through the shared library for a few seconds, against the bare lock/unlock
// pair of the same lock under the same contention. Every call is timed, for
// the worst wait one caller saw.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/processes.h"
#include "bench/results.h"
#include "bench/host_library.h"
#include "platform/platform.h"

namespace vorn::bench {

namespace {

constexpr int kProcesses = 4;
constexpr int kThreadsPerProcess = 2;
constexpr int32_t kSwitch = 5;
constexpr uint64_t kStartDelayNs = 700'000'000;  // time for the workers to start and attach

struct Tally {
    uint64_t calls = 0;
    uint64_t worstNs = 0;
};

// Waits for the shared start, then calls back to back. The end time is tested before a call, so
// the last one may finish after it, and a caller that arrives after endNs makes no calls at all.
template <typename Call>
Tally CallUntil(uint64_t startNs, uint64_t endNs, Call call) {
    SleepUntilNs(startNs);
    Tally tally;
    for (uint64_t now = NowNs(); now < endNs;) {
        call();
        uint64_t after = NowNs();
        tally.worstNs = std::max(tally.worstNs, after - now);
        ++tally.calls;
        // One clock reading ends this call and begins the next, so no gap goes untimed. Readings
        // of 100, 130 and 190 give waits of 30 and 60, and the worst is 60.
        now = after;
    }
    return tally;
}

Tally RunThreads(const HostLibrary& lib, bool bare, uint64_t startNs, uint64_t endNs) {
    platform::NamedLock& lock = *lib.stateLock;
    // Sized before any thread starts, so each thread writes its own element without a lock and no
    // element moves.
    std::vector<Tally> tallies(kThreadsPerProcess);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadsPerProcess; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            tallies[t] = bare ? CallUntil(startNs, endNs,
                                          [&] {
                                              platform::AcquireLock(lock);
                                              platform::ReleaseLock(lock);
                                          })
                              : CallUntil(startNs, endNs, [&] { lib.readSwitch(kSwitch); });
        });
    }
    Tally total;
    for (int t = 0; t < kThreadsPerProcess; ++t) {
        threads[t].join();
        total.calls += tallies[t].calls;
        total.worstNs = std::max(total.worstNs, tallies[t].worstNs);
    }
    return total;
}

// One round: all workers call from the same start to the same end.
Tally RunRound(const std::string& prefix, bool bare, uint64_t durationNs) {
    // An absolute time handed to every worker, so processes that come up at different moments
    // still begin calling together.
    uint64_t start = NowNs() + kStartDelayNs;
    std::vector<std::unique_ptr<MeasuringProcess>> workers;
    for (int p = 0; p < kProcesses; ++p) {
        workers.push_back(std::make_unique<MeasuringProcess>(std::vector<std::string>{
            SelfPath(), "--contention-worker", prefix, bare ? "bare" : "library", std::to_string(start),
            std::to_string(start + durationNs)}));
    }
    Tally total;
    for (auto& worker : workers) {
        for (const std::string& line : worker->ReadResultLines()) {
            unsigned long long calls = 0, worst = 0;
            // A line that isn't two numbers is skipped, so a worker without a result adds nothing
            // to the total.
            if (std::sscanf(line.c_str(), "%llu %llu", &calls, &worst) == 2) {
                total.calls += calls;
                total.worstNs = std::max<uint64_t>(total.worstNs, worst);
            }
        }
        worker->Wait();
    }
    return total;
}

}  // namespace

// args holds what RunRound passes after the role flag: prefix, mode, start and end. Exit status 2
// means a wrong count, 1 a failed setup or an incomplete write.
int RunContentionWorker(const std::vector<std::string>& args) {
    if (args.size() != 4) return 2;
    // As a guest, a worker that ends leaves the board powered for the others. The library is
    // loaded in bare mode too, since its state lock is the one being timed.
    BenchBoard board(args[0], BenchBoard::Role::kGuest, BenchBoard::Core::kNoCore);
    HostLibrary lib;
    if (!board.Ready() || !LoadHostLibrary(args[0], lib)) return 1;
    Tally tally = RunThreads(lib, args[1] == "bare", std::stoull(args[2]), std::stoull(args[3]));
    std::string line = std::to_string(tally.calls) + " " + std::to_string(tally.worstNs) + "\n";
    return write(kResultFd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1;
}

int RunContention(const GroupOptions& options) {
    BenchBoard board(options.prefix);  // holds the objects while the workers come and go
    if (!board.Ready()) return 1;
    const int rounds = options.quick ? 1 : 3;
    const uint64_t durationNs = options.quick ? 1'000'000'000ull : 2'000'000'000ull;
    Tally library, bare;
    for (int r = 0; r < rounds; ++r) {  // alternated, so drifting load hits both alike
        Tally l = RunRound(options.prefix, false, durationNs);
        Tally b = RunRound(options.prefix, true, durationNs);
        library.calls += l.calls;
        bare.calls += b.calls;
        library.worstNs = std::max(library.worstNs, l.worstNs);
        bare.worstNs = std::max(bare.worstNs, b.worstNs);
    }
    // Measured time of one side: 3 rounds of 2 s make 6 s, so 12,000,000 calls print as 2.00 M/s.
    const double seconds = rounds * static_cast<double>(durationNs) / 1e9;
    auto perSecond = [&](uint64_t calls) { return FormatFixed(static_cast<double>(calls) / seconds / 1e6, 2) + " M/s"; };
    // Both sides run for the same planned time, so call counts compare directly: 8 million against
    // 10 million is 0.80 and passes. With no bare calls the ratio is 0, which misses the target
    // instead of dividing by zero.
    double ratio = bare.calls ? static_cast<double>(library.calls) / static_cast<double>(bare.calls) : 0;
    EmitRow({"ReadSwitch throughput, 4 processes x 2 threads", perSecond(library.calls),
             "bare lock/unlock pair " + perSecond(bare.calls), FormatRatio(ratio), ">= 0.80x", Verdict(ratio >= 0.8)});
    EmitRow({"ReadSwitch worst wait of one call, same run", FormatDuration(static_cast<double>(library.worstNs)),
             "bare lock/unlock pair " + FormatDuration(static_cast<double>(bare.worstNs)),
             FormatRatio(bare.worstNs ? static_cast<double>(library.worstNs) / static_cast<double>(bare.worstNs) : 0),
             "-", ""});
    return 0;
}

}  // namespace vorn::bench
