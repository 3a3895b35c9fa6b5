// Event latency: from the simulated board changing a switch to ReadSwitch
// seeing it in another process than the one that receives the driver's
// events, with debounce 0; beside the floor of any such path, one wake-up of a
// blocked thread in another process.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/pending_exports.h"
#include "bench/processes.h"
#include "bench/results.h"
#include "sim/qmxsim.h"

namespace vorn::bench {

namespace {

constexpr int32_t kSwitch = 7;
constexpr uint64_t kGiveUpNs = 200'000'000;

// A pause between samples, so every sample starts from a quiet machine.
void QuietGap(std::mt19937& random) {
    std::uniform_int_distribution<long> gapUs(200, 800);
    timespec gap{0, gapUs(random) * 1000};
    nanosleep(&gap, nullptr);
}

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

// Changes the switch and spins on ReadSwitch until it reports the change.
std::string EventSample(int i) {
    const uint8_t made = (i % 2 == 0) ? 1 : 0;
    const uint64_t start = NowNs();
    qmxsim_switch_set(kSwitch, made);
    bool seen = false;
    uint64_t elapsed = 0;
    while (!seen && elapsed < kGiveUpNs) {
        seen = ReadSwitch(kSwitch) == made;
        elapsed = NowNs() - start;
    }
    return seen ? std::to_string(elapsed) : std::string("lost");
}

void EmitLatencyRows(const Summary& events, const Summary& floor, std::size_t lost) {
    auto row = [&](const char* what, double value, double floorValue, const std::string& target, const std::string& verdict) {
        EmitRow({std::string("Event latency ") + what + ", switch change to ReadSwitch in another process",
                 FormatDuration(value), "cross-process wake-up " + FormatDuration(floorValue),
                 FormatRatio(value / floorValue), target, verdict});
    };
    row("median", events.median, floor.median, "-", "");
    row("p99", events.p99, floor.p99, "< 100 us", Verdict(events.p99 < 100e3 && lost == 0));
    row("max", events.max, floor.max, "-", "");
    if (lost > 0) EmitRow({"Event latency: changes never seen", std::to_string(lost), "", "", "0", "MISS"});
}

}  // namespace

// Writes "event <ns>" (or "event lost") and "wake <ns>" lines, the two kinds
// of sample taken in turn, so a busy moment hits both alike.
int RunLatencyReader(const std::vector<std::string>& args) {
    if (args.size() != 2) return 2;
    BenchBoard board(args[0], BenchBoard::Role::kGuest);
    if (!board.Ready()) return 1;
    const int samples = std::stoi(args[1]);
    WakeUpEcho echo;
    std::mt19937 random(2);
    std::string out;
    for (int i = 0; i < samples; ++i) {
        QuietGap(random);
        out += "event " + EventSample(i) + "\n";
        QuietGap(random);
        out += "wake " + std::to_string(echo.Sample()) + "\n";
    }
    return write(kResultFd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

int RunEventLatency(const GroupOptions& options) {
    if (!Available(reinterpret_cast<const void*>(&DeviceInit))) {
        EmitRow({"Event latency", "not measured: no DeviceInit yet", "", "", "< 100 us", "MISS"});
        return 0;
    }
    BenchBoard board(options.prefix);
    if (!board.Ready()) return 1;
    DeviceInit();  // this process registers the event callback: it receives the events
    DebounceSet(0);
    const int samples = options.quick ? 500 : 3000;
    MeasuringProcess reader({SelfPath(), "--latency-reader", options.prefix, std::to_string(samples)});
    std::vector<double> latencies, wakeUps;
    std::size_t lost = 0;
    for (const std::string& line : reader.ReadResultLines()) {
        if (line == "event lost") {
            ++lost;
        } else if (line.rfind("event ", 0) == 0) {
            latencies.push_back(std::stod(line.substr(6)));
        } else if (line.rfind("wake ", 0) == 0 && std::stod(line.substr(5)) >= 0) {
            wakeUps.push_back(std::stod(line.substr(5)));
        }
    }
    if (reader.Wait() != 0 || latencies.empty() || wakeUps.empty()) return 1;
    EmitLatencyRows(Summarize(latencies), Summarize(wakeUps), lost);
    return 0;
}

}  // namespace vorn::bench
