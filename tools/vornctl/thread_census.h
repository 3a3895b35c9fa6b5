// This process's threads by the system's ids, for waiting on a thread the
// library started (the meter thread) without a handle to it.
#ifndef VORN_VORNCTL_THREAD_CENSUS_H
#define VORN_VORNCTL_THREAD_CENSUS_H

#include <set>

namespace vornctl {

std::set<long> OwnThreads();
bool ThreadLives(long id);

}  // namespace vornctl

#endif
