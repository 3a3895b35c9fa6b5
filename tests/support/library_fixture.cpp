#include "tests/support/library_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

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

void ExpectNoSharedMemoryLeft([[maybe_unused]] const std::string& prefix) {
#if !defined(_WIN32)
    for (auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        EXPECT_NE(entry.path().filename().string().rfind(prefix, 0), 0u) << "left behind: " << entry.path();
    }
#endif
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

bool RunsBesideAStateLockHolderMakingRequests(const std::function<void()>& action) {
    std::promise<void> holding;
    std::atomic<bool> actionBegun{false};
    auto holder = std::async(std::launch::async, [&] {
        frame::StateLockGuard hold;
        holding.set_value();
        while (!actionBegun.load()) std::this_thread::yield();
        for (int i = 0; i < 500; ++i) {
            PortRequest request{};
            frame::CallDriver(CTL_PORT, ACCESS_GET, &request);
        }
    });
    holding.get_future().wait();
    auto acting = std::async(std::launch::async, [&] {
        actionBegun.store(true);
        action();
    });
    bool finished = holder.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (finished) acting.get();
    return finished;
}

bool StateLockHeldByThisThread() {
    bool anotherThreadTakesIt = std::async(std::launch::async, [] {
                                    bool got = frame::TryAcquireStateLock();
                                    if (got) frame::ReleaseStateLock();
                                    return got;
                                }).get();
    if (anotherThreadTakesIt) return false;  // nobody holds it
    // Held: by this thread exactly when this thread can take it once more.
    if (!frame::TryAcquireStateLock()) return false;
    frame::ReleaseStateLock();
    return true;
}

}  // namespace vorn::test
