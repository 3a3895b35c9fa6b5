// Finding the meter thread that this process's MeterAdd started, to wait for
// its end (it dies with the process): by its name on Linux, by when it was
// created on Windows, where the library leaves its threads unnamed.
#ifndef VORN_VORNCTL_THREAD_CENSUS_H
#define VORN_VORNCTL_THREAD_CENSUS_H

#include <set>

namespace vornctl {

// Taken just before MeterAdd (empty where the name tells).
std::set<long> ThreadsBeforeMeterAdd();
// Right after MeterAdd: the threads that may be the meter thread, by the
// system's ids; empty when this process runs none.
std::set<long> MeterThreadCandidates(const std::set<long>& before);
// Whether one of them has ended: the meter thread has, as threads that it
// started itself (a driver's, at its first request) outlive it.
bool AnyHasEnded(const std::set<long>& candidates);

}  // namespace vornctl

#endif
