// Measuring processes: started with a result pipe on descriptor 3, standard
// output thrown away, and killed with their parent.
#ifndef VORN_BENCH_PROCESSES_H
#define VORN_BENCH_PROCESSES_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace vorn::bench {

class MeasuringProcess {
public:
    // Runs `argv` (argv[0] is a path) with the extra environment entries.
    MeasuringProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~MeasuringProcess();
    MeasuringProcess(const MeasuringProcess&) = delete;
    MeasuringProcess& operator=(const MeasuringProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Every line it wrote to its result descriptor, once it closed it.
    std::vector<std::string> ReadResultLines();
    // Exit status, or 128 + signal.
    int Wait();

private:
    pid_t pid_ = -1;
    int results_ = -1;
    bool waited_ = false;
};

// This program, to start it again in another role.
std::string SelfPath();

}  // namespace vorn::bench

#endif
