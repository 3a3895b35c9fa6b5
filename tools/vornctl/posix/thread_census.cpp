#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "thread_census.h"

namespace vornctl {

std::set<long> LibraryThreads(const void* /*libraryCode*/) {
    std::set<long> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks)) {
            if (entry->d_name[0] != '.') ids.insert(std::atol(entry->d_name));
        }
        closedir(tasks);
    }
    return ids;
}

bool ThreadLives(long id) {
    struct stat info {};
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &info) == 0;
}

long FirstCreated(const std::set<long>& ids) { return *ids.begin(); }  // ids grow

}  // namespace vornctl
