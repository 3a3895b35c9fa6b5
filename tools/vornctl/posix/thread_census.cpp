// The library names its meter thread before MeterAdd returns; threads that
// the meter thread starts inherit the name.
#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "libvorn.h"
#include "thread_census.h"

namespace vornctl {

namespace {

std::set<long> ThreadsNamedMeter() {
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == VORN_METER_THREAD_NAME) ids.insert(std::atol(entry->d_name));
        }
        closedir(tasks);
    }
    return ids;
}

}  // namespace

std::set<long> ThreadsBeforeMeterAdd() { return {}; }

std::set<long> MeterThreadCandidates(const std::set<long>&) { return ThreadsNamedMeter(); }

bool AnyHasEnded(const std::set<long>& candidates) {
    std::set<long> now = ThreadsNamedMeter();
    return std::any_of(candidates.begin(), candidates.end(), [&](long id) { return !now.count(id); });
}

}  // namespace vornctl
