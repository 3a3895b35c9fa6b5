// Meters and payout on the simulated board: a meter's pulse width and cycle
// from the board's output history, beside what the platform's 80 ms sleep
// gives in the same run; a 50-coin payout on the simulated hopper, the coins
// counted against the coins that left, and the worker's processor time.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/output_history.h"
#include "bench/results.h"
#include "bench/sleep_floor.h"
#include "frame/frame.h"
#include "libvorn.h"
#include "platform/platform.h"
#include "sim/qmxsim.h"

namespace vorn::bench {

namespace {

constexpr int32_t kMeter = 0;
// Outputs count from 1, so output 9 is bit 8 in the history masks, 0x100.
constexpr uint16_t kMeterOutput = 9;

constexpr uint16_t kDevice = 0;
constexpr int kHopper = 0;
// The payout configuration and the simulated hopper both take the motor output and exit switch
// from these constants; they have to name the same lines for the coins to be seen.
constexpr uint16_t kMotorOutput = 17;
constexpr uint16_t kExitSwitch = 12;
constexpr double kCoinsPerSecond = 10;
constexpr uint16_t kCoins = 50;

// Both conditions are needed: the board has counted enough steps, and the library's meter thread
// has ended, so the edges read afterwards are not cut short by a thread still at work. The state
// starts zeroed, so a count that was not filled in reads as 0.
bool MeterDone(uint32_t pulses) {
    qmxsim_meter_state meter{};
    qmxsim_meter_get(kMeter, &meter);
    return meter.count >= pulses && frame::State().meterThreadRunning.load() == 0;
}

// Threads of this process, with the processor time each has used (ns).
std::map<long, uint64_t> ThreadTimes() {
    std::map<long, uint64_t> times;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return times;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream schedstat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
        uint64_t ns = 0;
        // The first number in schedstat is the time spent on a processor, in nanoseconds. A thread
        // that ended after readdir listed it fails this read and is left out.
        if (schedstat >> ns) times[std::stol(entry->d_name)] = ns;
    }
    closedir(tasks);
    return times;
}

PayoutConfig HopperConfig() {
    PayoutConfig config{};
    config.motorOutput = kMotorOutput;
    config.exitSwitch = kExitSwitch;
    config.emptyTimeout = 3000;
    config.minLevelTime = 10;
    config.maxMadeTime = 1000;
    config.options = OPT_NO_CYCLE;
    return config;
}

bool FitHopper() {
    qmxsim_hopper_config hopper{};
    hopper.motor_output = kMotorOutput;
    hopper.sensor_switch = kExitSwitch;
    hopper.coins_per_second = kCoinsPerSecond;
    hopper.coin_ms = 40;
    // A supply without end, so the payout cannot stop short because the hopper ran out.
    hopper.coins = QMXSIM_HOPPER_BOTTOMLESS;
    return qmxsim_hopper_configure(kHopper, &hopper) == QMXSIM_OK;
}

}  // namespace

int RunMeterTiming(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    const uint32_t pulses = options.quick ? 5 : 20;
    MeterEntry entry{kMeterOutput, 1};
    MeterSet(kMeter, &entry);
    qmxsim_meter_wire(kMeter, kMeterOutput, 0);
    // Made before MeterAdd, so that it skips older changes and still catches the first pulse.
    OutputHistoryReader history;
    std::vector<OutputEdge> edges;
    // Runs beside the meter thread, so the sleeps and the pulses are measured under the same load.
    SleepFloor floor(80, false);
    MeterAdd(kMeter, pulses);
    // One second is allowed per pulse, 20 s for 20 pulses. Running out of time does not abort: the
    // rows are still sent, and a short count gives MISS.
    const uint64_t giveUp = NowNs() + pulses * 1'000'000'000ull;
    while (!MeterDone(pulses) && NowNs() < giveUp) {
        platform::SleepMs(50);
        history.Take(1u << (kMeterOutput - 1), edges);
    }
    // Picks up edges that came after the last read inside the loop.
    history.Take(1u << (kMeterOutput - 1), edges);
    const double sleepNs = floor.StopAndMean();
    std::vector<double> widths, cycles;
    // With one output in the mask the edges alternate. On at 0 ms, off at 80 and on at 160 give a
    // width of 80 ms (off minus the on before it) and a cycle of 160 ms (on minus the on two
    // places back). The i >= 2 test protects that second look back.
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (!edges[i].on && edges[i - 1].on) widths.push_back(static_cast<double>(edges[i].timeNs - edges[i - 1].timeNs));
        if (edges[i].on && i >= 2 && edges[i - 2].on) cycles.push_back(static_cast<double>(edges[i].timeNs - edges[i - 2].timeNs));
    }
    qmxsim_meter_state meter{};
    qmxsim_meter_get(kMeter, &meter);
    Summary width = Summarize(widths), cycle = Summarize(cycles);
    EmitRow({"Meter pulse width, mean (max " + FormatDuration(width.max) + ")", FormatDuration(width.mean),
             "SleepMs(80) " + FormatDuration(sleepNs), FormatRatio(width.mean / sleepNs), "-", ""});
    EmitRow({"Meter pulse cycle, mean (max " + FormatDuration(cycle.max) + ")", FormatDuration(cycle.mean),
             "2 x SleepMs(80) " + FormatDuration(2 * sleepNs), FormatRatio(cycle.mean / (2 * sleepNs)), "-", ""});
    // The verdict asks for more than an equal count: a single short pulse also makes it MISS.
    EmitRow({"Meter steps the board counted / units added", std::to_string(meter.count) + " / " + std::to_string(pulses),
             "", FormatRatio(static_cast<double>(meter.count) / pulses), "all, none twice",
             Verdict(meter.count == pulses && meter.short_pulses == 0)});
    return 0;
}

int RunPayout(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    DeviceInit();
    if (!FitHopper()) return 1;
    const PayoutConfig config = HopperConfig();
    PayoutDeviceSet(kDevice, &config);
    // Taken before Payout, so a thread missing from this snapshot is counted as a payout worker.
    // The polling thread itself is in it and stays out of the sum.
    const std::map<long, uint64_t> before = ThreadTimes();
    std::map<long, uint64_t> workers;  // threads that came with the payout
    const uint64_t start = NowNs();
    Payout(kDevice, kCoins);
    // Three times the nominal length: 50 coins at 10 per second take 5 s, so the limit is 15 s.
    const uint64_t giveUp = start + 3ull * kCoins * 1'000'000'000ull / static_cast<uint64_t>(kCoinsPerSecond);
    while (PayoutInProgress(kDevice) && NowNs() < giveUp) {
        for (const auto& [tid, ns] : ThreadTimes()) {
            // The times are cumulative, so each pass overwrites the last. The final reading
            // outlives the thread, but what it used after that poll is not counted.
            if (!before.count(tid)) workers[tid] = ns;
        }
        platform::SleepMs(5);
    }
    // Taken before the settling sleep below, which would otherwise add 0.2 s to the duration.
    const double seconds = static_cast<double>(NowNs() - start) / 1e9;
    platform::SleepMs(200);  // a coin still on its way would show now
    PayoutStatusRecord status{};
    PayoutStatus(kDevice, &status);
    qmxsim_hopper_state hopper{};
    qmxsim_hopper_get(kHopper, &hopper);
    uint64_t workerNs = 0;
    for (const auto& [tid, ns] : workers) workerNs += ns;
    // The library's count, the hopper's count and the result code must all agree; equal counts
    // below 50 are still a MISS.
    const bool exact = status.paid == kCoins && hopper.coins_out == kCoins && status.result == RESULT_DONE;
    // If no coin left the hopper the ratio is given as 0 instead of dividing by zero.
    EmitRow({"Payout of 50 coins: coins counted / coins that left",
             std::to_string(status.paid) + " / " + std::to_string(hopper.coins_out), "",
             FormatRatio(hopper.coins_out ? static_cast<double>(status.paid) / hopper.coins_out : 0),
             "every coin counted, none twice", Verdict(exact)});
    EmitRow({"Payout of 50 coins: duration", FormatFixed(seconds, 3) + " s",
             "hopper at " + FormatFixed(kCoinsPerSecond, 0) + " coins/s " + FormatFixed(kCoins / kCoinsPerSecond, 3) + " s",
             FormatRatio(seconds / (kCoins / kCoinsPerSecond)), "-", ""});
    // 50,000,000 ns of worker time over a 5 s payout is 0.010 s/s, one hundredth of a processor.
    const double cpuPerSecond = static_cast<double>(workerNs) / 1e9 / seconds;
    EmitRow({"Payout worker processor time per second of payout", FormatFixed(cpuPerSecond, 3) + " s/s",
             "one processor 1 s/s", FormatRatio(cpuPerSecond), "-", ""});
    return 0;
}

}  // namespace vorn::bench
