// vorn-bench: measures the library against the floor of the machine it runs on
// and prints one table. Every measurement runs in a process of its own, under
// machine-wide names and a simulated board of its own, and sends its rows back
// on a pipe; whatever a measurement leaves behind is swept away after it.
//
//   vorn-bench [--quick] [--only GROUP]...
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/processes.h"
#include "bench/results.h"

namespace vorn::bench {

namespace {

// One entry of the measurement list. The name is what --only and --group are matched against; the
// section is only printed, and it is no key, since meters and payout both carry "5". The function
// runs in the child process, and what it returns becomes that child's exit status.
struct Group {
    const char* name;
    const char* section;  // figure number in the table
    int (*run)(const GroupOptions&);
};

// RunCallCosts takes the prefix alone, so this adapter gives it the common signature; --quick has
// no effect on this group.
int RunCallCostsGroup(const GroupOptions& options) { return RunCallCosts(options.prefix); }

const Group kGroups[] = {
    {"calls", "1", RunCallCostsGroup}, {"contention", "2", RunContention}, {"latency", "3", RunEventLatency},
    {"lamps", "4", RunLampTiming},     {"meters", "5", RunMeterTiming},    {"payout", "5", RunPayout},
    {"hoppers", "5", RunTenHoppers},   {"startup", "6", RunStartup},       {"scaling", "7", RunScaling},
};

// The roles in which measurements start this program again.
struct Role {
    const char* flag;
    int (*run)(const std::vector<std::string>&);
};

const Role kRoles[] = {
    {"--contention-worker", RunContentionWorker},
    {"--latency-reader", RunLatencyReader},
    {"--scaling-guest", RunScalingGuest},
    {"--scaling-probe", RunScalingProbe},
};

constexpr char kUsage[] =
    "usage: vorn-bench [--quick] [--only calls|contention|latency|lamps|meters|payout|hoppers|startup|scaling]...\n";

// Process id of the child being measured, 0 when there is none. The signal handler reads it, and
// must skip 0, because kill(0, ...) would hit the whole process group.
std::atomic<pid_t> runningGroup{0};
volatile sig_atomic_t interrupted = 0;

// Setting the flag alone would not stop a running measurement: the parent sits in ReadResultLines,
// which retries after EINTR. Killing the child ends that wait.
void OnInterrupt(int) {
    interrupted = 1;
    pid_t pid = runningGroup.load();
    if (pid > 0) kill(pid, SIGKILL);
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        // The +2 steps over the colon and the space after it, so "model name : X" yields "X".
        // Without such a line the result is "unknown".
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

// The first three fields of /proc/loadavg: how idle the shared machine was.
std::string LoadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void PrintMachineAndTable(const std::vector<std::pair<std::string, Row>>& rows, const std::string& loadBefore) {
    std::printf("Machine: %u processors, %s; load average %s before, %s after\n\n", std::thread::hardware_concurrency(),
                CpuModel().c_str(), loadBefore.c_str(), LoadAverage().c_str());
    PrintTable(rows);
}

// Runs one measurement in a process of its own and takes its rows.
bool RunGroupProcess(const Group& group, const std::string& prefix, bool quick,
                     std::vector<std::pair<std::string, Row>>& rows) {
    std::vector<std::string> argv = {SelfPath(), "--group", group.name, "--prefix", prefix};
    if (quick) argv.push_back("--quick");
    std::fprintf(stderr, "vorn-bench: measuring %s\n", group.name);
    MeasuringProcess process(argv);
    if (!process.Started()) return false;
    runningGroup.store(process.Pid());
    std::vector<std::string> lines = process.ReadResultLines();
    int status = process.Wait();
    runningGroup.store(0);
    SweepLeftovers(prefix);
    for (const std::string& line : lines) {
        Row row;
        if (DecodeRow(line, row)) rows.emplace_back(group.section, row);
    }
    if (status != 0 && !interrupted) {
        std::fprintf(stderr, "vorn-bench: %s ended with status %d\n", group.name, status);
        rows.emplace_back(group.section,
                          Row{group.name, "failed (status " + std::to_string(status) + ")", "", "", "", "MISS"});
    }
    return status == 0;
}

int Orchestrate(bool quick, const std::vector<std::string>& only) {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const std::string runPrefix = "vb" + std::to_string(getpid()) + "_";
    const std::string loadBefore = LoadAverage();
    std::vector<std::pair<std::string, Row>> rows;
    bool allRan = true;
    for (const Group& group : kGroups) {
        if (interrupted) break;
        bool wanted = only.empty();
        for (const std::string& name : only) wanted = wanted || name == group.name;
        if (wanted) allRan = RunGroupProcess(group, runPrefix + group.name + "_", quick, rows) && allRan;
    }
    if (interrupted) usleep(200'000);  // helpers die with their measurement; let them go first
    SweepLeftovers(runPrefix);
    if (interrupted) {
        std::fprintf(stderr, "vorn-bench: interrupted\n");
        return 130;
    }
    PrintMachineAndTable(rows, loadBefore);
    return allRan ? 0 : 1;
}

int RunGroup(const std::string& name, const GroupOptions& options) {
    for (const Group& group : kGroups) {
        if (name == group.name) return group.run(options);
    }
    std::fprintf(stderr, "vorn-bench: no measurement %s\n", name.c_str());
    return 2;
}

}  // namespace

}  // namespace vorn::bench

int main(int argc, char** argv) {
    using namespace vorn::bench;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (const Role& role : kRoles) {
        if (!args.empty() && args[0] == role.flag) return role.run({args.begin() + 1, args.end()});
    }
    GroupOptions options;
    std::string group;
    std::vector<std::string> only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--quick") {
            options.quick = true;
        } else if (args[i] == "--group" && i + 1 < args.size()) {
            group = args[++i];
        } else if (args[i] == "--prefix" && i + 1 < args.size()) {
            options.prefix = args[++i];
        } else if (args[i] == "--only" && i + 1 < args.size()) {
            only.push_back(args[++i]);
        } else {
            std::fprintf(stderr, "%s", kUsage);
            return 2;
        }
    }
    if (!group.empty()) return RunGroup(group, options);
    return Orchestrate(options.quick, only);
}
