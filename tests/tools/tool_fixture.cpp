/*
 * Runs the tools against the same simulated board the test itself drives. SetUp derives a name
 * prefix from the process id, makes a fresh folder, puts both into this process's environment and
 * powers the board on. Run and Start hand the same settings to the tool's process, so that test
 * and tool meet on one board. TearDown powers the board off before it removes the folder.
 */
#include "tool_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {

namespace {

std::string ToolPath(const std::string& tool) {
    if (tool == "vornctl") return VORNCTL_UNDER_TEST;
    if (tool == "vorn-board") return VORN_BOARD_UNDER_TEST;
    if (tool == "vorn-demo") return VORN_DEMO_UNDER_TEST;
    if (tool == "vorn-guard") return VORN_GUARD_UNDER_TEST;
    return tool;
}

// A folder of this test's own under the system's temporary folder.
std::string NewFolder(const std::string& prefix) {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    // A folder that already exists gives false without an error, so the next number is tried: with
    // 0 taken, 1 follows. A real failure sets the error and ends the loop with an empty name.
    for (int n = 0;; ++n) {
        std::filesystem::path folder = base / (prefix + std::to_string(n));
        if (std::filesystem::create_directory(folder, error)) return folder.string();
        if (error) return "";
    }
}

}  // namespace

void ToolTest::SetUp() {
    prefix_ = "vt" + std::to_string(CurrentProcessId()) + "_tools_";
    dir_ = NewFolder("vorn-tools-" + std::to_string(CurrentProcessId()) + "-");
    ASSERT_FALSE(dir_.empty());
    // Before this process's first board call, which reads them.
    SetEnvironment("QMXSIM_BOARD", prefix_ + "board");
    SetEnvironment("QMXSIM_STATE_DIR", dir_);
    ASSERT_EQ(qmxsim_power_on(), QMXSIM_OK);
}

void ToolTest::TearDown() {
    qmxsim_power_off();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

std::vector<std::string> ToolTest::Environment() const {
    // The library finds the driver only where --sim puts it.
    return {"QMXSIM_BOARD=" + prefix_ + "board", "QMXSIM_STATE_DIR=" + dir_, "VORN_TEST_NAME_PREFIX=" + prefix_,
            "LD_LIBRARY_PATH="};
}

std::vector<std::string> ToolTest::Arguments(std::vector<std::string> argv) const {
    argv[0] = ToolPath(argv[0]);
    for (std::string& arg : argv) {
        // Replaces the first "{dir}" in each argument only; 5 is its length.
        if (auto at = arg.find("{dir}"); at != std::string::npos) arg.replace(at, 5, dir_);
    }
    return argv;
}

ToolResult ToolTest::Run(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = Environment();
    // Goes last because a later entry replaces an earlier one of the same name, which lets a test
    // override the fixture's settings.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return RunTool(Arguments(std::move(argv)), env, dir_);
}

std::unique_ptr<ToolProcess> ToolTest::Start(std::vector<std::string> argv, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env = Environment();
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return std::make_unique<ToolProcess>(Arguments(std::move(argv)), env, dir_);
}

bool ToolTest::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // Needs the qualified name: a plain WaitUntil would find this member, which does not take
    // three arguments.
    return vorn::test::WaitUntil(done, timeout, 2ms);
}

}  // namespace vorn::test
