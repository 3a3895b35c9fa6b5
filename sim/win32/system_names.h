// Names of the system objects that stand in for what POSIX keeps in the
// board's shared memory (mutexes, wait words), all in the session's namespace.
#ifndef QMXSIM_WIN32_SYSTEM_NAMES_H
#define QMXSIM_WIN32_SYSTEM_NAMES_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace qmxsim {

// "Local\vorn-sim-<instance>-<kind><number>[-<value>]"
inline std::string BoardObjectName(uint64_t instance, char kind, uint64_t number) {
    char name[96];
    std::snprintf(name, sizeof name, "Local\\vorn-sim-%016llx-%c%llu", static_cast<unsigned long long>(instance), kind,
                  static_cast<unsigned long long>(number));
    return name;
}

}  // namespace qmxsim

#endif
