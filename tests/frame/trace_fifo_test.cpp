// The trace file when its name is a pipe nobody reads (POSIX).
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "frame/logging.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

using TraceFifoTest = LibraryTest;

TEST_F(TraceFifoTest, FileThatCannotBeOpenedDropsTheLineWithoutBlocking) {
    // A pipe nobody reads would block an ordinary open for ever.
    ASSERT_EQ(mkfifo((Dir() / "LibVorn_Trace.txt").c_str(), 0600), 0);
    auto done = std::async(std::launch::async, [] { frame::LogTrace("lost\n"); });
    EXPECT_EQ(done.wait_for(5s), std::future_status::ready);
    std::filesystem::remove(Dir() / "LibVorn_Trace.txt");
    frame::LogTrace("kept\n");
    EXPECT_NE(TraceText().find("kept\n"), std::string::npos);
}

}  // namespace
}  // namespace vorn::test
