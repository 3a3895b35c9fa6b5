// Meters and payout on the simulated board: a meter's pulse width and cycle
// from the board's output history, beside what the platform's 80 ms sleep
// gives in the same run; a 50-coin payout on the simulated hopper, the coins
// counted against the coins that left, and the worker's processor time; ten
// hoppers paying at once, with the lamp tick and the event latency meanwhile.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/lamp_flips.h"
#include "bench/latency_reader.h"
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

// Device and hopper i run the motor on output 17 + i and count on switch 12 + i.
constexpr uint16_t kDevice = 0;
constexpr uint16_t kFirstMotorOutput = 17;
constexpr uint16_t kFirstExitSwitch = 12;
constexpr int kHoppers = 10;
constexpr double kCoinsPerSecond = 10;
constexpr uint16_t kCoins = 50;
constexpr double kProcessorShareTarget = 0.02;  // of one processor, per running payout
constexpr int32_t kFlashOutput = 1;             // flashes with generator 0 during the ten payouts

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

PayoutConfig HopperConfig(uint16_t device) {
    PayoutConfig config{};
    config.motorOutput = static_cast<uint16_t>(kFirstMotorOutput + device);
    config.exitSwitch = static_cast<uint16_t>(kFirstExitSwitch + device);
    config.emptyTimeout = 3000;
    config.minLevelTime = 10;
    config.maxMadeTime = 1000;
    config.options = OPT_NO_CYCLE;
    return config;
}

// Hopper `device` fitted and configured as payout device `device`.
bool FitHopper(uint16_t device) {
    qmxsim_hopper_config hopper{};
    hopper.motor_output = kFirstMotorOutput + device;
    hopper.sensor_switch = kFirstExitSwitch + device;
    hopper.coins_per_second = kCoinsPerSecond;
    hopper.coin_ms = 40;
    hopper.coins = QMXSIM_HOPPER_BOTTOMLESS;
    if (qmxsim_hopper_configure(device, &hopper) != QMXSIM_OK) return false;
    const PayoutConfig config = HopperConfig(device);
    PayoutDeviceSet(device, &config);
    return true;
}

// The processor time of the threads that came between a first reading and
// TakeNewThreads(), followed until they end: each one's last reading.
class NewThreadTimes {
public:
    NewThreadTimes() : before_(ThreadTimes()) {}
    void TakeNewThreads() {
        for (const auto& [tid, ns] : ThreadTimes()) {
            if (!before_.count(tid)) times_[tid] = ns;
        }
    }
    void Follow() {
        for (const auto& [tid, ns] : ThreadTimes()) {
            if (times_.count(tid)) times_[tid] = ns;
        }
    }
    uint64_t TotalNs() const {
        uint64_t total = 0;
        for (const auto& [tid, ns] : times_) total += ns;
        return total;
    }
    std::size_t Threads() const { return times_.size(); }

private:
    std::map<long, uint64_t> before_;
    std::map<long, uint64_t> times_;
};

bool AnyPayoutInProgress(int devices) {
    for (int d = 0; d < devices; ++d) {
        if (PayoutInProgress(static_cast<uint16_t>(d))) return true;
    }
    return false;
}

Row ProcessorShareRow(const std::string& figure, double cpuPerSecond) {
    return {figure,
            FormatFixed(cpuPerSecond, 3) + " s/s",
            "one processor 1 s/s",
            FormatRatio(cpuPerSecond),
            "< " + FormatRatio(kProcessorShareTarget),
            Verdict(cpuPerSecond < kProcessorShareTarget)};
}

}  // namespace

int RunMeterTiming(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    const uint32_t pulses = options.quick ? 5 : 20;
    MeterEntry entry{kMeterOutput, 1};
    MeterSet(kMeter, &entry);
    qmxsim_meter_wire(kMeter, kMeterOutput, 0);
    OutputHistoryReader history;
    std::vector<OutputEdge> edges;
    SleepFloor floor(80, false);
    MeterAdd(kMeter, pulses);
    const uint64_t giveUp = NowNs() + pulses * 1'000'000'000ull;
    while (!MeterDone(pulses) && NowNs() < giveUp) {
        platform::SleepMs(50);
        history.Take(1u << (kMeterOutput - 1), edges);
    }
    history.Take(1u << (kMeterOutput - 1), edges);
    const double sleepNs = floor.StopAndMean();
    std::vector<double> widths, cycles;
    for (std::size_t i = 1; i < edges.size(); ++i) {
        if (!edges[i].on && edges[i - 1].on)
            widths.push_back(static_cast<double>(edges[i].timeNs - edges[i - 1].timeNs));
        if (edges[i].on && i >= 2 && edges[i - 2].on)
            cycles.push_back(static_cast<double>(edges[i].timeNs - edges[i - 2].timeNs));
    }
    qmxsim_meter_state meter{};
    qmxsim_meter_get(kMeter, &meter);
    Summary width = Summarize(widths), cycle = Summarize(cycles);
    EmitRow({"Meter pulse width, mean (max " + FormatDuration(width.max) + ")", FormatDuration(width.mean),
             "SleepMs(80) " + FormatDuration(sleepNs), FormatRatio(width.mean / sleepNs), "-", ""});
    EmitRow({"Meter pulse cycle, mean (max " + FormatDuration(cycle.max) + ")", FormatDuration(cycle.mean),
             "2 x SleepMs(80) " + FormatDuration(2 * sleepNs), FormatRatio(cycle.mean / (2 * sleepNs)), "-", ""});
    EmitRow({"Meter steps the board counted / units added", std::to_string(meter.count) + " / " + std::to_string(pulses),
             "", FormatRatio(static_cast<double>(meter.count) / pulses), "all, none twice",
             Verdict(meter.count == pulses && meter.short_pulses == 0)});
    return 0;
}

int RunPayout(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    DeviceInit();
    if (!FitHopper(kDevice)) return 1;
    NewThreadTimes worker;
    const uint64_t start = NowNs();
    Payout(kDevice, kCoins);
    worker.TakeNewThreads();
    const uint64_t giveUp = start + 3ull * kCoins * 1'000'000'000ull / static_cast<uint64_t>(kCoinsPerSecond);
    while (PayoutInProgress(kDevice) && NowNs() < giveUp) {
        worker.Follow();
        platform::SleepMs(5);
    }
    const double seconds = static_cast<double>(NowNs() - start) / 1e9;
    platform::SleepMs(200);  // a coin still on its way would show now
    PayoutStatusRecord status{};
    PayoutStatus(kDevice, &status);
    qmxsim_hopper_state hopper{};
    qmxsim_hopper_get(kDevice, &hopper);
    const bool exact = status.paid == kCoins && hopper.coins_out == kCoins && status.result == RESULT_DONE;
    EmitRow({"Payout of 50 coins: coins counted / coins that left",
             std::to_string(status.paid) + " / " + std::to_string(hopper.coins_out), "",
             FormatRatio(hopper.coins_out ? static_cast<double>(status.paid) / hopper.coins_out : 0),
             "every coin counted, none twice", Verdict(exact)});
    EmitRow({"Payout of 50 coins: duration", FormatFixed(seconds, 3) + " s",
             "hopper at " + FormatFixed(kCoinsPerSecond, 0) + " coins/s " + FormatFixed(kCoins / kCoinsPerSecond, 3) + " s",
             FormatRatio(seconds / (kCoins / kCoinsPerSecond)), "-", ""});
    EmitRow(ProcessorShareRow("Payout worker processor time per second of payout",
                              static_cast<double>(worker.TotalNs()) / 1e9 / seconds));
    return 0;
}

int RunTenHoppers(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    LampFlash(kFlashOutput, 0x80 | 0);
    DeviceInit();  // this process receives the events
    DebounceSet(0);
    for (uint16_t d = 0; d < kHoppers; ++d) {
        if (!FitHopper(d)) return 1;
    }
    const uint16_t coins = options.quick ? 30 : 100;
    const double payoutSeconds = coins / kCoinsPerSecond;
    NewThreadTimes workers;
    const uint64_t start = NowNs();
    for (uint16_t d = 0; d < kHoppers; ++d) Payout(d, coins);
    workers.TakeNewThreads();  // the workers, before any other thread comes
    const std::size_t workerThreads = workers.Threads();

    // While they pay: the event latency from another process, and the lamp tick.
    LatencySamples latency;
    bool latencyMeasured = false;
    std::thread reader([&] { latencyMeasured = MeasureLatency(options.prefix, options.quick ? 400 : 1500, latency); });
    FlipRecorder recorder;
    GeneratorFlips flips;
    const auto flipsWanted = static_cast<std::size_t>(0.6 * payoutSeconds * 1e9 / NominalPeriodNs(0) * 2);
    const bool lampsMeasured = recorder.RecordFlips(flipsWanted, flips);
    reader.join();
    const bool overlapped = AnyPayoutInProgress(kHoppers);

    const uint64_t giveUp = start + static_cast<uint64_t>(3 * payoutSeconds * 1e9);
    while (AnyPayoutInProgress(kHoppers) && NowNs() < giveUp) {
        workers.Follow();
        platform::SleepMs(5);
    }
    const double seconds = static_cast<double>(NowNs() - start) / 1e9;
    platform::SleepMs(200);  // a coin still on its way would show now
    int exact = 0;
    std::string misses;  // "device: paid/left result" of each payout that missed
    for (uint16_t d = 0; d < kHoppers; ++d) {
        PayoutStatusRecord status{};
        PayoutStatus(d, &status);
        qmxsim_hopper_state hopper{};
        qmxsim_hopper_get(d, &hopper);
        if (status.paid == coins && hopper.coins_out == coins && status.result == RESULT_DONE) {
            ++exact;
            continue;
        }
        misses += " " + std::to_string(d) + ": " + std::to_string(status.paid) + "/" +
                  std::to_string(hopper.coins_out) + " r" + std::to_string(status.result);
    }
    EmitRow({"Ten hoppers paying at once: payouts with every coin counted, none twice" +
                 (misses.empty() ? "" : " (device: paid/left result" + misses + ")"),
             std::to_string(exact) + " / " + std::to_string(kHoppers), "", "", "all", Verdict(exact == kHoppers)});
    EmitRow({"Ten hoppers: duration", FormatFixed(seconds, 3) + " s",
             "hoppers at " + FormatFixed(kCoinsPerSecond, 0) + " coins/s " + FormatFixed(payoutSeconds, 3) + " s",
             FormatRatio(seconds / payoutSeconds), "-", ""});
    const double perPayout = static_cast<double>(workers.TotalNs()) / 1e9 / seconds / kHoppers;
    EmitRow(ProcessorShareRow(
        "Ten hoppers: processor time per running payout (" + std::to_string(workerThreads) + " workers)", perPayout));
    const double tick = lampsMeasured ? MeanTickOverWholeCycles(flips.flips[0], 0) : 0;
    EmitRow({"Ten hoppers: lamp tick mean during the payouts", lampsMeasured ? FormatDuration(tick) : "not measured",
             "nominal " + FormatDuration(kNominalTickNs), FormatRatio(tick / kNominalTickNs), "within 1% of 5 ms",
             Verdict(lampsMeasured && std::fabs(tick / kNominalTickNs - 1) <= 0.01)});
    if (!latencyMeasured) {
        EmitRow({"Ten hoppers: event latency p99 during the payouts", "not measured", "", "", "", "MISS"});
        return 0;
    }
    const Summary events = Summarize(latency.events), wakeUps = Summarize(latency.wakeUps);
    const double ratio = events.p99 / wakeUps.p99;
    EmitRow({"Ten hoppers: event latency p99 during the payouts" + std::string(overlapped ? "" : " (outlasted them)"),
             FormatDuration(events.p99), "cross-process wake-up " + FormatDuration(wakeUps.p99), FormatRatio(ratio),
             "<= 2.00x", Verdict(ratio <= 2.0 && latency.lost == 0)});
    return 0;
}

}  // namespace vorn::bench
