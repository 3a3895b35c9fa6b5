// Tests of the tools as people run them: each test on a simulated board of its
// own, with machine-wide names of its own, in a folder of its own (where the
// library writes its trace file), all removed afterwards.
#ifndef VORN_TESTS_TOOL_FIXTURE_H
#define VORN_TESTS_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/qmxsim.h"
#include "tool_process.h"

namespace vorn::test {

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // argv[0] names the tool: vornctl, vorn-board, vorn-demo or vorn-guard; "{dir}" in an
    // argument stands for the test's folder.
    ToolResult Run(std::vector<std::string> argv, const std::vector<std::string>& extraEnv = {});
    std::unique_ptr<ToolProcess> Start(std::vector<std::string> argv, const std::vector<std::string>& extraEnv = {});
    const std::string& Dir() const { return dir_; }
    // What the names of the library's machine-wide objects start with.
    const std::string& NamePrefix() const { return prefix_; }

    // Waits (generously) until `done` holds.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s);

private:
    std::vector<std::string> Arguments(std::vector<std::string> argv) const;
    std::vector<std::string> Environment() const;

    std::string dir_;
    std::string prefix_;
};

}  // namespace vorn::test

#endif
