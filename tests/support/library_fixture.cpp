#include "tests/support/library_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "frame/library.h"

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

}  // namespace vorn::test
