// The trace file on POSIX: a pipe nobody reads under its name, and who may read it.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

class TraceModeTest : public LibraryTest {
protected:
    void SetUp() override {
        savedMask_ = umask(0);  // whatever the file gets is what the library asked for
        LibraryTest::SetUp();
    }
    void TearDown() override {
        LibraryTest::TearDown();
        umask(savedMask_);
    }

    static mode_t ModeOf(const std::filesystem::path& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }

    mode_t savedMask_ = 0;
};

TEST_F(TraceModeTest, FileIsReadableByItsOwnerAloneAlsoAfterARotation) {
    frame::LogTrace("first\n");
    EXPECT_EQ(ModeOf(Dir() / "LibVorn_Trace.txt"), 0600u);
    std::filesystem::resize_file(Dir() / "LibVorn_Trace.txt", frame::kTraceFileLimit);
    frame::LogTrace("second\n");
    EXPECT_EQ(ModeOf(Dir() / "LibVorn_Trace.txt.1"), 0600u);
    EXPECT_EQ(ModeOf(Dir() / "LibVorn_Trace.txt"), 0600u);
}

TEST_F(TraceModeTest, FileOthersCouldReadIsClosedToThemAndKeepsItsLines) {
    std::filesystem::path path = Dir() / "LibVorn_Trace.txt";
    std::ofstream(path) << "older\n";
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    frame::LogTrace("newer\n");
    EXPECT_EQ(ModeOf(path), 0600u);
    std::string text = TraceText();
    EXPECT_EQ(text.rfind("older\n", 0), 0u) << text;
    EXPECT_NE(text.find("newer\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vorn::test
