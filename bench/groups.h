// The measurements, each run in a process of its own under its own names.
// Each returns the process's exit status and sends its rows to kResultFd.
#ifndef VORN_BENCH_GROUPS_H
#define VORN_BENCH_GROUPS_H

#include <string>
#include <vector>

namespace vorn::bench {

struct GroupOptions {
    std::string prefix;  // names of this measurement's machine-wide objects
    bool quick = false;  // shorter runs, for trying the bench out
};

int RunCallCosts(const std::string& prefix);
int RunContention(const GroupOptions& options);
int RunEventLatency(const GroupOptions& options);
int RunLampTiming(const GroupOptions& options);
int RunMeterTiming(const GroupOptions& options);
int RunPayout(const GroupOptions& options);
int RunTenHoppers(const GroupOptions& options);
int RunStartup(const GroupOptions& options);
int RunScaling(const GroupOptions& options);

// Helper processes that the measurements start (this program in another role).
int RunContentionWorker(const std::vector<std::string>& args);
int RunLatencyReader(const std::vector<std::string>& args);
int RunScalingGuest(const std::vector<std::string>& args);
int RunScalingProbe(const std::vector<std::string>& args);

}  // namespace vorn::bench

#endif
