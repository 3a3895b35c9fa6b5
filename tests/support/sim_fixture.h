// A fixture that attaches the library core to a simulated board of its own:
// the driver is the simulator's library (libQMXLIB.so, QMXLIB.dll), found by
// name as in production, and the test plays the world around the board through
// the qmxsim_ API.
#ifndef VORN_TESTS_SIM_FIXTURE_H
#define VORN_TESTS_SIM_FIXTURE_H

#include <string>
#include <vector>

#include "sim/qmxsim.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {

class SimLibraryTest : public LibraryTest {
protected:
    void SetUp() override;
    void TearDown() override;
    frame::AttachOptions Options() override;

    // Environment entries that put a child process on this test's board and
    // machine-wide names (for ChildProcess).
    std::vector<std::string> ChildEnvironment() const;
    // Journal entries received since the last call.
    std::vector<qmxsim_journal_entry> TakeJournal();

private:
    uint64_t journalSeen_ = 0;
};

}  // namespace vorn::test

#endif
