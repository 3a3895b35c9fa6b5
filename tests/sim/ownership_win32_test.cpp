// The board's named objects when another account made one first (Windows):
// refused with one line that names the object, and no board.
#include <atomic>
#include <filesystem>

#include <gtest/gtest.h>

#include "sim/qmxsim.h"
#include "tests/support/console_capture.h"
#include "tests/support/foreign_object_win32.h"
#include "tests/support/test_environment.h"

namespace qmxsim_test {
namespace {

// Each case has a foreign owner hold one of the board's named objects, then powers the board on
// twice and expects both calls to fail with one line between them. The fixture picks a fresh board
// name for each test, and the test builds the object's full name from it, so the name must be in
// the environment before the first power-on.
struct ForeignCase {
    const char* label;
    const char* suffix;  // after "Local\vorn-sim.<board>"
    // Passed on to ForeignObject; false for the lock, true for the other two objects.
    bool mapping;
};

std::ostream& operator<<(std::ostream& out, const ForeignCase& c) { return out << c.label; }

class ForeignBoardObjectTest : public ::testing::TestWithParam<ForeignCase> {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        board_ = "vt" + std::to_string(vorn::test::CurrentProcessId()) + "_foreign" + std::to_string(counter++);
        folder_ = (std::filesystem::temp_directory_path() / ("qmxsim-foreign-" + board_)).string();
        vorn::test::SetEnvironment("QMXSIM_BOARD", board_);
        vorn::test::SetEnvironment("QMXSIM_STATE_DIR", folder_);
        vorn::test::UnsetEnvironment("QMXSIM_SRAM_FILE");
    }

    void TearDown() override {
        qmxsim_power_off();
        std::filesystem::remove_all(folder_);
    }

    std::string board_, folder_;
};

TEST_P(ForeignBoardObjectTest, GivesNoBoardWithOneLine) {
    std::string name = "Local\\vorn-sim." + board_ + GetParam().suffix;
    vorn::test::ForeignObject squatted(name, GetParam().mapping);
    // Creating an object under another owner may be refused by the system, which says nothing
    // about the board, so the test is skipped.
    if (!squatted.Made()) GTEST_SKIP() << "this system lets no process give an object another owner";
    vorn::test::ConsoleCapture errors(2);
    EXPECT_EQ(qmxsim_power_on(), QMXSIM_E_NO_BOARD);
    // A repeated attempt must give the same status without repeating the line.
    EXPECT_EQ(qmxsim_power_on(), QMXSIM_E_NO_BOARD);
    std::string said = errors.Text();
    // A stream in text mode turns the newline into a carriage return and newline, so both endings
    // are accepted.
    EXPECT_TRUE(said == "qmxsim: " + name + " was created by another user; no board\n" ||
                said == "qmxsim: " + name + " was created by another user; no board\r\n")
        << said;
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ForeignBoardObjectTest,
    ::testing::Values(ForeignCase{"DirectoryLock", ".lock", false}, ForeignCase{"Directory", ".dir", true},
                      ForeignCase{"FirstGeneration", ".0", true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace qmxsim_test
