#include "sim/refusal.h"

#include <cstdio>
#include <mutex>
#include <set>

namespace qmxsim {

void ReportRefusal(const std::string& reason, const char* consequence) {
    static std::mutex mutex;
    static auto* reported = new std::set<std::string>;  // never destroyed: board threads outlive exit
    std::lock_guard<std::mutex> hold(mutex);
    if (!reported->insert(reason).second) return;
    std::fprintf(stderr, "qmxsim: %s; %s\n", reason.c_str(), consequence);
}

}  // namespace qmxsim
