/*
 * Runs the library against the simulator's driver, on a board named after the test's prefix. The
 * base SetUp comes first because it makes the prefix and directory that the environment settings
 * use; TearDown powers the board off before detaching.
 */
#include "tests/support/sim_fixture.h"

#include "tests/support/test_environment.h"

namespace vorn::test {

frame::AttachOptions SimLibraryTest::Options() {
    frame::AttachOptions options;
    options.driverLibrary = frame::kDriverLibraryName;
    return options;
}

void SimLibraryTest::SetUp() {
    LibraryTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be checked
    // here.
    if (HasFatalFailure()) return;
    // The simulator reads these at its first call in this process.
    SetEnvironment("QMXSIM_BOARD", Prefix() + "board");
    SetEnvironment("QMXSIM_SRAM_FILE", (Dir() / "board.sram").string());
    SetEnvironment("VORN_TEST_NAME_PREFIX", Prefix());
    ASSERT_EQ(qmxsim_power_on(), QMXSIM_OK);
}

void SimLibraryTest::TearDown() {
    qmxsim_power_off();
    LibraryTest::TearDown();
}

std::vector<std::string> SimLibraryTest::ChildEnvironment() const {
    return {"QMXSIM_BOARD=" + Prefix() + "board", "QMXSIM_SRAM_FILE=" + (Dir() / "board.sram").string(),
            "VORN_TEST_NAME_PREFIX=" + Prefix()};
}

std::vector<qmxsim_journal_entry> SimLibraryTest::TakeJournal() {
    std::vector<qmxsim_journal_entry> entries(QMXSIM_JOURNAL_CAPACITY);
    int n = qmxsim_journal_read(journalSeen_, entries.data(), static_cast<int>(entries.size()));
    entries.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // The last sequence number is where the next call resumes; an empty or failed read leaves it
    // alone.
    if (!entries.empty()) journalSeen_ = entries.back().seq;
    return entries;
}

}  // namespace vorn::test
