// This process's threads by the system's ids, for waiting on a thread the
// library started (the meter thread) without a handle to it.
#ifndef VORN_VORNCTL_THREAD_CENSUS_H
#define VORN_VORNCTL_THREAD_CENSUS_H

#include <set>

namespace vornctl {

// The threads of this process that may be the library's: on Linux every
// thread (ids grow, so the lowest new one started first); on Windows those
// that started in the module holding `libraryCode` or in the C runtime's
// (ids are reused in any order, and the system's thread pool starts threads
// of its own, in ntdll).
std::set<long> LibraryThreads(const void* libraryCode);
bool ThreadLives(long id);
// Of `ids` (not empty), the thread created first.
long FirstCreated(const std::set<long>& ids);

}  // namespace vornctl

#endif
