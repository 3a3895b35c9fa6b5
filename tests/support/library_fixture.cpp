#include "tests/support/library_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <sstream>

#include "frame/state_lock.h"
#include "library/library.h"

namespace vorn::test {

std::string UniqueNamePrefix() {
    static std::atomic<int> counter{0};
    return "vt" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_";
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

ConsoleCapture::ConsoleCapture() {
    char path[] = "/tmp/vorn-console-XXXXXX";
    int fd = mkstemp(path);
    path_ = path;
    std::fflush(stdout);
    savedFd_ = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

ConsoleCapture::~ConsoleCapture() { Text(); }

std::string ConsoleCapture::Text() {
    if (savedFd_ >= 0) {
        std::fflush(stdout);
        dup2(savedFd_, STDOUT_FILENO);
        close(savedFd_);
        savedFd_ = -1;
        text_ = ReadFile(path_);
        unlink(path_.c_str());
    }
    return text_;
}

frame::AttachOptions LibraryTest::Options() {
    frame::AttachOptions options;
    options.entryOverride = RecordingDriver::Entry;
    return options;
}

frame::AttachOptions NoDriverLibraryTest::Options() {
    frame::AttachOptions options;
    options.driverLibrary = "libVornTestNoSuchDriver.so";
    return options;
}

void LibraryTest::SetUp() {
    prefix_ = UniqueNamePrefix();
    previousDir_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("vorn-test-" + prefix_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
    RecordingDriver::Instance().Reset();
    frame::AttachOptions options = Options();
    options.namePrefix = prefix_.c_str();
    ASSERT_TRUE(LibraryAttach(options));
}

void LibraryTest::TearDown() {
    LibraryDetach(false);
    RecordingDriver::Instance().Reset();
    std::filesystem::current_path(previousDir_);
    std::filesystem::remove_all(dir_);
}

std::string LibraryTest::TraceText() const { return ReadFile(dir_ / "LibVorn_Trace.txt"); }

bool StateLockHeldByThisThread() {
    if (!frame::TryAcquireStateLock()) return false;
    bool otherGotIt = std::async(std::launch::async, [] {
                          bool got = frame::TryAcquireStateLock();
                          if (got) frame::ReleaseStateLock();
                          return got;
                      }).get();
    frame::ReleaseStateLock();
    return !otherGotIt;
}

}  // namespace vorn::test
