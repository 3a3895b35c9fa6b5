#include <chrono>
#include <future>
#include <regex>
#include <thread>

#include "frame/frame.h"
#include "library/library.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

struct PrefixCase {
    platform::UtcTime time;
    const char* expected;
};

class TracePrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(TracePrefixTest, FormatsDayMonthYearAndTime) {
    char text[64];
    frame::FormatTracePrefix(GetParam().time, text, sizeof text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Times, TracePrefixTest,
    ::testing::Values(PrefixCase{{2026, 12, 22, 14, 7, 9, 42}, "22/12/2026 14:07.09.42 : "},
                      PrefixCase{{2027, 1, 5, 3, 0, 0, 0}, "5/1/2027 3:00.00.0 : "},
                      PrefixCase{{2026, 6, 30, 23, 59, 59, 999}, "30/6/2026 23:59.59.999 : "}));

class TraceFileTest : public LibraryTest {};

TEST_F(TraceFileTest, AppendsOneTimestampedLinePerCall) {
    frame::LogTrace("first %d\r\n", 1);
    frame::LogTrace("second\n");
    std::string text = TraceText();
    // std::regex: GoogleTest's own regular expressions have no brackets on Windows.
    const std::regex lines("[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+ : first 1\r\n"
                           "[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+ : second\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(TraceFileTest, LongMessageIsWrittenWhole) {
    std::string message(1000, 'x');
    frame::LogTrace("%s\n", message.c_str());
    EXPECT_NE(TraceText().find(message + "\n"), std::string::npos);
}

TEST_F(TraceFileTest, StateLockIsReentrantForItsOwner) {
    frame::StateLockGuard outer;
    frame::StateLockGuard inner;
    frame::LogTrace("inside\n");
    dio_writebyte(0, 0x5A);
    EXPECT_TRUE(StateLockHeldByThisThread());
    EXPECT_NE(TraceText().find("inside\n"), std::string::npos);
}

TEST_F(TraceFileTest, StateLockExcludesOtherThreadsUntilFullyReleased) {
    frame::AcquireStateLock();
    frame::AcquireStateLock();
    frame::ReleaseStateLock();
    auto other = std::async(std::launch::async, [] {
        bool got = frame::TryAcquireStateLock();
        if (got) frame::ReleaseStateLock();
        return got;
    });
    EXPECT_FALSE(other.get());
    frame::ReleaseStateLock();
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    frame::StateLockGuard hold;
                    return true;
                }).get());
}

class DriverStubTest : public NoDriverLibraryTest {};

TEST_F(DriverStubTest, EveryRequestSucceedsAndLeavesOneTraceLine) {
    PortRequest request{};
    EXPECT_EQ(frame::CallDriver(CTL_PORT, ACCESS_GET, &request), 0);
    EXPECT_EQ(request.data, 0) << "a read comes back as the caller set it";
    dio_writedword(0, 0x01020304);  // four changed bytes: four requests
    std::string text = TraceText();
    size_t lines = 0;
    for (size_t at = 0; (at = text.find(" : ERROR QMX Library not loaded\r\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u);
}

TEST_F(DriverStubTest, StubTraceNeverWaitsForStateLockWhileHoldingDriverLock) {
    // Another thread holds the state lock but not the driver lock; a request
    // from this thread must not keep the driver lock while its stub line waits.
    std::promise<void> holding, release;
    auto holder = std::async(std::launch::async, [&] {
        frame::StateLockGuard hold;
        holding.set_value();
        release.get_future().wait();
        PortRequest request{};
        frame::CallDriver(CTL_PORT, ACCESS_SET, &request);  // needs the driver lock
    });
    holding.get_future().wait();
    auto requester = std::async(std::launch::async, [] {
        PortRequest request{};
        return frame::CallDriver(CTL_PORT, ACCESS_SET, &request);
    });
    std::this_thread::sleep_for(50ms);
    release.set_value();
    ASSERT_EQ(holder.wait_for(10s), std::future_status::ready) << "lock-order deadlock";
    EXPECT_EQ(requester.get(), 0);
}

class UnattachableLibraryTest : public ::testing::Test {};

TEST_F(UnattachableLibraryTest, ExportsDoNothingWhenTheLocksCannotBeHad) {
    frame::AttachOptions options;
    // Not a valid name for the system's shared objects.
#if defined(_WIN32)
    options.namePrefix = "No\\Such\\Namespace\\";
#else
    options.namePrefix = "no/such/dir/";
#endif
    options.entryOverride = RecordingDriver::Entry;
    RecordingDriver::Instance().Reset();
    EXPECT_FALSE(LibraryAttach(options));
    EXPECT_EQ(dio_writedword(0, 0xFFFFFFFF), 0);
    ReverseOutputs(1);
    EXPECT_TRUE(RecordingDriver::Instance().Requests().empty());
}

}  // namespace
}  // namespace vorn::test
