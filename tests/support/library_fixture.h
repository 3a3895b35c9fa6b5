// A fixture that attaches the library core in this process under machine-wide
// names of its own, with the recording driver, in a working directory of its
// own (for the trace file). Everything is removed again in TearDown.
#ifndef VORN_TESTS_LIBRARY_FIXTURE_H
#define VORN_TESTS_LIBRARY_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "frame/frame.h"
#include "tests/support/console_capture.h"
#include "tests/support/recording_driver.h"

namespace vorn::test {

// Unique per process and call: safe under ctest -j.
std::string UniqueNamePrefix();

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Attach options for this test; the default binds the recording driver.
    virtual frame::AttachOptions Options();

    RecordingDriver& Driver() { return RecordingDriver::Instance(); }
    SharedIoState& State() { return frame::State(); }
    std::string TraceText() const;
    const std::string& Prefix() const { return prefix_; }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::string prefix_;
    std::filesystem::path dir_;
    std::filesystem::path previousDir_;
};

// A library attached without any driver library: every request meets the stub.
class NoDriverLibraryTest : public LibraryTest {
protected:
    frame::AttachOptions Options() override;
};

std::string ReadFile(const std::filesystem::path& path);

// Runs `action` on a thread of its own while another thread holds the state
// lock and keeps making driver requests, each of which needs the driver lock.
// False when the holder does not finish: `action` kept the driver lock while
// it waited for the state lock (a lock-order deadlock).
bool RunsBesideAStateLockHolderMakingRequests(const std::function<void()>& action);

// True when this thread holds the state lock: it can take it again, and
// another thread cannot take it meanwhile.
bool StateLockHeldByThisThread();

// Fails the test for every shared-memory object left whose name starts with
// `prefix`. Nothing to look at on Windows, which ends a named object with its
// last handle.
void ExpectNoSharedMemoryLeft(const std::string& prefix);

}  // namespace vorn::test

#endif
