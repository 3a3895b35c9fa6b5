/*
 * Turns a list of roles into a running probe; a probe from StartProbe has already gone through its
 * roles in order, since it says "ready" only after the last.
 */
#include "tests/crash/crash_support.h"

#include <gtest/gtest.h>

namespace vorn::test::crash {

std::unique_ptr<ChildProcess> LaunchProbe(const std::string& countersPath, const std::vector<std::string>& roles,
                                          std::vector<std::string> env) {
    std::vector<std::string> argv{VORN_CRASH_PROBE, countersPath};
    argv.insert(argv.end(), roles.begin(), roles.end());
#if !defined(_WIN32)
    // The loader finds the simulated board's driver library, opened by name, through this path.
    env.push_back("LD_LIBRARY_PATH=" VORN_SIM_LIBRARY_DIR);
#endif
    return std::make_unique<ChildProcess>(argv, env);
}

std::unique_ptr<ChildProcess> StartProbe(const std::string& countersPath, const std::vector<std::string>& roles,
                                         std::vector<std::string> env) {
    auto probe = LaunchProbe(countersPath, roles, std::move(env));
    auto line = probe->ReadLine();
    if (line == "ready") return probe;
    // This failure doesn't end the test, so callers must check for nullptr before using the probe.
    ADD_FAILURE() << "the probe said " << line.value_or("nothing");
    return nullptr;
}

}  // namespace vorn::test::crash
