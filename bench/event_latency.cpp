// Event latency: from the simulated board changing a switch to ReadSwitch
// seeing it in another process than the one that receives the driver's
// events, with debounce 0; beside the board's own share (the change until the
// receiver's callback has returned) and the floor of any such path, one
// wake-up of a blocked thread in another process. Once idle, once while 8
// threads of the receiving process keep processors busy.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/latency_reader.h"
#include "bench/load_threads.h"
#include "bench/processes.h"
#include "bench/results.h"
#include "libvorn.h"
#include "sim/qmxsim.h"

namespace vorn::bench {

namespace {

constexpr int32_t kSwitch = 7;
constexpr uint64_t kGiveUpNs = 200'000'000;

// Echoes, from a forked process, how long each timestamp took to wake it:
// one wake-up of a thread blocked in another process.
class WakeUpEcho {
public:
    WakeUpEcho() {
        int toChild[2], toParent[2];
        if (pipe(toChild) != 0) return;
        if (pipe(toParent) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            close(toChild[1]);
            close(toParent[0]);
            uint64_t sent;
            while (read(toChild[0], &sent, sizeof sent) == sizeof sent) {
                uint64_t delay = NowNs() - sent;
                if (write(toParent[1], &delay, sizeof delay) != sizeof delay) break;
            }
            _exit(0);
        }
        close(toChild[0]);
        close(toParent[1]);
        out_ = toChild[1];
        in_ = toParent[0];
    }
    ~WakeUpEcho() {
        if (out_ >= 0) close(out_);
        if (in_ >= 0) close(in_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }
    // Nanoseconds of one wake-up, or -1.
    double Sample() {
        uint64_t now = NowNs(), delay = 0;
        if (child_ <= 0 || write(out_, &now, sizeof now) != sizeof now) return -1;
        if (read(in_, &delay, sizeof delay) != sizeof delay) return -1;
        return static_cast<double>(delay);
    }

private:
    pid_t child_ = -1;
    int out_ = -1, in_ = -1;
};

// Changes the switch and waits until the receiving process's callback has
// returned: the simulated board's own share of the path.
std::string DeliverySample(int i) {
    const uint8_t made = (i % 2 == 0) ? 1 : 0;
    qmxsim_device_state device{};
    qmxsim_device_state_get(&device);
    const uint64_t delivered = device.events_delivered;
    const uint64_t start = NowNs();
    qmxsim_switch_set(kSwitch, made);
    uint64_t elapsed = 0;
    while (device.events_delivered == delivered && elapsed < kGiveUpNs) {
        qmxsim_device_state_get(&device);
        elapsed = NowNs() - start;
    }
    return device.events_delivered != delivered ? std::to_string(elapsed) : std::string("lost");
}

constexpr double kTargetOverWakeUp = 2.0;

void EmitLatencyRows(const Summary& events, const Summary& board, const Summary& wakeUp, std::size_t lost,
                     const std::string& condition) {
    struct Statistic {
        const char* name;
        double Summary::*field;
    };
    const std::string when = ", " + condition;
    for (Statistic s :
         {Statistic{"median", &Summary::median}, Statistic{"p99", &Summary::p99}, Statistic{"max", &Summary::max}}) {
        const bool judged = std::string(s.name) == "p99";
        const double ratio = events.*s.field / wakeUp.*s.field;
        EmitRow({std::string("Event latency ") + s.name + ", switch change to ReadSwitch in another process" + when,
                 FormatDuration(events.*s.field), "cross-process wake-up " + FormatDuration(wakeUp.*s.field),
                 FormatRatio(ratio), judged ? "<= " + FormatRatio(kTargetOverWakeUp) : "-",
                 judged ? Verdict(ratio <= kTargetOverWakeUp && lost == 0) : ""});
        EmitRow({std::string("  the board's own delivery ") + s.name + ", switch change to callback returned" + when,
                 FormatDuration(board.*s.field), "cross-process wake-up " + FormatDuration(wakeUp.*s.field),
                 FormatRatio(board.*s.field / wakeUp.*s.field), "-", ""});
    }
    if (lost > 0) EmitRow({"Event latency: changes never seen" + when, std::to_string(lost), "", "", "0", "MISS"});
}

}  // namespace

void QuietGap(std::mt19937& random) {
    std::uniform_int_distribution<long> gapUs(200, 800);
    timespec gap{0, gapUs(random) * 1000};
    nanosleep(&gap, nullptr);
}

double EventLatencyNs(int i) {
    const uint8_t made = (i % 2 == 0) ? 1 : 0;
    const uint64_t start = NowNs();
    qmxsim_switch_set(kSwitch, made);
    bool seen = false;
    uint64_t elapsed = 0;
    while (!seen && elapsed < kGiveUpNs) {
        seen = ReadSwitch(kSwitch) == made;
        elapsed = NowNs() - start;
    }
    return seen ? static_cast<double>(elapsed) : -1;
}

bool MeasureLatency(const std::string& prefix, int rounds, LatencySamples& samples) {
    MeasuringProcess reader({SelfPath(), "--latency-reader", prefix, std::to_string(rounds)});
    for (const std::string& line : reader.ReadResultLines()) {
        std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        std::string kind = line.substr(0, space), value = line.substr(space + 1);
        if (value == "lost") {
            samples.lost += kind == "event";
            continue;
        }
        double ns = std::stod(value);
        if (ns < 0) continue;
        if (kind == "event") samples.events.push_back(ns);
        if (kind == "delivery") samples.deliveries.push_back(ns);
        if (kind == "wake") samples.wakeUps.push_back(ns);
    }
    return reader.Wait() == 0 && !samples.events.empty() && !samples.deliveries.empty() && !samples.wakeUps.empty();
}

// Writes "event <ns>", "delivery <ns>" (or "<kind> lost") and "wake <ns>"
// lines, the kinds of sample taken in turn, so a busy moment hits all alike.
int RunLatencyReader(const std::vector<std::string>& args) {
    if (args.size() != 2) return 2;
    BenchBoard board(args[0], BenchBoard::Role::kGuest);
    if (!board.Ready()) return 1;
    const int rounds = std::stoi(args[1]);
    WakeUpEcho echo;
    std::mt19937 random(2);
    std::string out;
    for (int i = 0; i < rounds; ++i) {
        QuietGap(random);
        const double event = EventLatencyNs(2 * i);
        out += "event " + (event >= 0 ? std::to_string(event) : std::string("lost")) + "\n";
        QuietGap(random);
        out += "delivery " + DeliverySample(2 * i + 1) + "\n";
        QuietGap(random);
        out += "wake " + std::to_string(echo.Sample()) + "\n";
    }
    return write(kResultFd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

int RunEventLatency(const GroupOptions& options) {
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    DeviceInit();  // this process registers the event callback: it receives the events
    DebounceSet(0);
    const int rounds = options.quick ? 500 : 3000;
    struct Condition {
        const char* name;
        int busyThreads;
    };
    for (Condition condition : {Condition{"idle", 0}, Condition{"8 busy threads", 8}}) {
        LatencySamples samples;
        bool measured = false;
        {
            // Threads that only burn processor time, in the process that receives
            // the events: the board's delivery thread has to find a processor.
            LoadThreads busy(condition.busyThreads, [] {});
            measured = MeasureLatency(options.prefix, rounds, samples);
        }
        if (!measured) return 1;
        EmitLatencyRows(Summarize(samples.events), Summarize(samples.deliveries), Summarize(samples.wakeUps),
                        samples.lost, condition.name);
    }
    return 0;
}

}  // namespace vorn::bench
