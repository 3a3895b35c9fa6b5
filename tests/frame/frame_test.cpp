#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "library/library.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "platform/platform.h"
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

INSTANTIATE_TEST_SUITE_P(Times, TracePrefixTest,
                         ::testing::Values(PrefixCase{{2026, 12, 22, 14, 7, 9, 42}, "22/12/2026 14:07.09.42 : "},
                                           PrefixCase{{2027, 1, 5, 3, 0, 0, 0}, "5/1/2027 3:00.00.0 : "},
                                           PrefixCase{{2026, 6, 30, 23, 59, 59, 999}, "30/6/2026 23:59.59.999 : "}));

class TraceFileTest : public LibraryTest {};

TEST_F(TraceFileTest, AppendsOneTimestampedLinePerCall) {
    frame::LogTrace("first %d\r\n", 1);
    frame::LogTrace("second\n");
    std::string text = TraceText();
    // std::regex: GoogleTest's own regular expressions have no brackets on Windows.
    const std::regex lines(
        "[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+ : first 1\r\n"
        "[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+ : second\n");
    EXPECT_TRUE(std::regex_match(text, lines)) << text;
}

TEST_F(TraceFileTest, LongMessageIsWrittenWhole) {
    // Long enough to show up a fixed-size line buffer that would cut the message short.
    std::string message(1000, 'x');
    frame::LogTrace("%s\n", message.c_str());
    EXPECT_NE(TraceText().find(message + "\n"), std::string::npos);
}

// Fills the trace file with whole lines until it holds at least `limit` bytes.
void FillTrace(const std::filesystem::path& path, std::uint64_t limit) {
    const std::string chunk(64 * 1024, 'x');
    while (!std::filesystem::exists(path) || std::filesystem::file_size(path) < limit) {
        frame::LogTrace("%s\n", chunk.c_str());
    }
}

TEST_F(TraceFileTest, FileAtItsLimitMovesToTheOneBackupAndStartsAgain) {
    const auto trace = Dir() / "LibVorn_Trace.txt";
    const auto backup = Dir() / "LibVorn_Trace.txt.1";
    const std::regex oneLine("[0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9][0-9]\\.[0-9][0-9]\\.[0-9]+ : (after|again)\n");
    FillTrace(trace, frame::kTraceFileLimit - 1);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "moved before its limit";
    FillTrace(trace, frame::kTraceFileLimit);
    std::uint64_t full = std::filesystem::file_size(trace);
    frame::LogTrace("after\n");
    EXPECT_EQ(std::filesystem::file_size(backup), full) << "the full file moves whole";
    EXPECT_TRUE(std::regex_match(TraceText(), oneLine)) << "the line starts a new file";

    FillTrace(trace, frame::kTraceFileLimit);
    frame::LogTrace("again\n");
    EXPECT_TRUE(std::regex_match(TraceText(), oneLine));
    std::string older = ReadFile(backup);
    EXPECT_NE(older.find(" : after\n"), std::string::npos) << "the backup is the file before";
    EXPECT_EQ(older.back(), '\n') << "lines are never split";
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(Dir())) ++files;
    EXPECT_EQ(files, 2u) << "one backup only";
}

TEST_F(TraceFileTest, StateLockIsReentrantForItsOwner) {
    ASSERT_FALSE(StateLockHeldByThisThread()) << "a free lock is held by nobody";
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
    // Two acquires less one release leave one hold, so the other thread's try must still be
    // refused.
    frame::ReleaseStateLock();
    auto other = std::async(std::launch::async, [] {
        bool got = frame::TryAcquireStateLock();
        if (got) frame::ReleaseStateLock();
        return got;
    });
    EXPECT_FALSE(other.get());
    frame::ReleaseStateLock();
    // Waits for the lock instead of trying it, so a hold left over would show as a hang rather
    // than a failed check.
    EXPECT_TRUE(std::async(std::launch::async, [] {
                    frame::StateLockGuard hold;
                    return true;
                }).get());
}

// A watchdog's wait gives up only on a holder that is frozen: holds that
// follow one another without pause (a busy lock) keep it waiting until it gets
// the lock; one hold that lasts a second (here a thread of a process that
// runs; a stopped process's at once) makes it give up, and the holder is named
// on standard error and in the trace file once a watchdog has been kept out
// for a second.
TEST_F(TraceFileTest, WaitUnlessStalledGivesUpOnOneLastingHoldNotOnABusyLock) {
    // Holds longer than the patience, one after another, with short gaps.
    std::atomic<bool> busy{true};
    std::thread hammer([&busy] {
        while (busy.load()) {
            {
                frame::StateLockGuard hold;
                std::this_thread::sleep_for(3ms);
            }
            std::this_thread::sleep_for(200us);
        }
    });
    int got = 0;
    for (int i = 0; i < 20; ++i) {
        if (frame::AcquireStateLockUnlessStalled(1)) {
            ++got;
            frame::ReleaseStateLock();
        }
    }
    busy = false;
    hammer.join();
    EXPECT_EQ(got, 20) << "gave up on a busy lock";

    std::promise<void> holding, leave;
    std::thread keeper([&] {
        frame::StateLockGuard hold;
        holding.set_value();
        leave.get_future().wait();
    });
    holding.get_future().wait();
    EXPECT_FALSE(frame::AcquireStateLockUnlessStalled(5));
    frame::ReportStateLockWait(frame::kStalledHolderMs);
    leave.set_value();
    keeper.join();
    const std::string named = "process " + std::to_string(platform::CurrentProcessId()) + " has held the state lock";
    EXPECT_NE(TraceText().find(named), std::string::npos) << TraceText();
}

// The drain of work left for the next holder (driver events): run only while
// the work is flagged, and by the releasing thread once more after the
// release for work flagged after its last drain, by a thread that found the
// lock taken, so that it does not wait for whoever takes the lock next.
class StateLockDrainTest : public LibraryTest {
protected:
    static inline std::atomic<uint32_t> flag{0};
    static inline int drains = 0;
    static inline bool flagAgainInFirstDrain = false;
    static void CountingDrain() {
        flag = 0;
        if (++drains == 1 && flagAgainInFirstDrain) flag = 1;  // came between the drain and the release
    }
};

TEST_F(StateLockDrainTest, UnflaggedHoldsDrainNothing) {
    frame::SetStateLockDrain(CountingDrain, &flag);
    { frame::StateLockGuard hold; }
    EXPECT_EQ(drains, 0);
}

TEST_F(StateLockDrainTest, WorkFlaggedAfterTheLastDrainIsDrainedAfterTheRelease) {
    frame::SetStateLockDrain(CountingDrain, &flag);
    flagAgainInFirstDrain = true;
    frame::AcquireStateLock();
    flag = 1;  // work came while the lock was held
    frame::ReleaseStateLock();
    EXPECT_EQ(drains, 2) << "before the release, and again after it";
    EXPECT_EQ(flag.load(), 0u);
    bool otherThreadGetsIt = std::async(std::launch::async, [] {
                                 bool got = frame::TryAcquireStateLock();
                                 if (got) frame::ReleaseStateLock();
                                 return got;
                             }).get();
    EXPECT_TRUE(otherThreadGetsIt) << "let go after the second drain";
}

class DriverStubTest : public NoDriverLibraryTest {};

TEST_F(DriverStubTest, EveryRequestSucceedsAndLeavesOneTraceLine) {
    PortRequest request{};
    EXPECT_EQ(frame::CallDriver(CTL_PORT, ACCESS_GET, &request), 0);
    EXPECT_EQ(request.data, 0) << "a read comes back as the caller set it";
    dio_writedword(0, 0x01020304);  // four changed bytes: four requests
    std::string text = TraceText();
    size_t lines = 0;
    // Stepping one past each match makes the next search find the following line; with the request
    // made directly above, the four from the write give 5.
    for (size_t at = 0; (at = text.find(" : ERROR QMX Library not loaded\r\n", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 5u);
}

TEST_F(DriverStubTest, StubTraceNeverWaitsForStateLockWhileHoldingDriverLock) {
    // A request that meets the stub must not keep the driver lock while its
    // stub line waits for the state lock.
    int32_t status = -1;
    EXPECT_TRUE(RunsBesideAStateLockHolderMakingRequests([&] {
        PortRequest request{};
        status = frame::CallDriver(CTL_PORT, ACCESS_SET, &request);
    })) << "lock-order deadlock";
    EXPECT_EQ(status, 0);
}

TEST(UtcClockTest, AgreesWithTheSystemClock) {
    using namespace std::chrono;
    auto before = floor<milliseconds>(system_clock::now());
    platform::UtcTime utc = platform::NowUtc();
    auto after = system_clock::now();
    auto date = sys_days{year{utc.year} / month{unsigned(utc.month)} / day{unsigned(utc.day)}};
    auto read = date + hours{utc.hour} + minutes{utc.minute} + seconds{utc.second} + milliseconds{utc.millisecond};
    EXPECT_GE(read, before);
    EXPECT_LE(read, after);
}

class ConcurrentRequestTest : public LibraryTest {};

// The driver lock serialises every request: the driver is never entered twice
// at once, however many threads ask.
TEST_F(ConcurrentRequestTest, DriverIsNeverEnteredByTwoThreadsAtOnce) {
    std::atomic<int> inside{0}, most{0};
    Driver().SetHook([&](uint32_t, uint32_t, void*) -> std::optional<int32_t> {
        int now = ++inside;
        most.store(std::max(most.load(), now));
        std::this_thread::yield();
        --inside;
        return 0;
    });
    std::atomic<bool> go{false};
    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t) {
        requesters.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < 300; ++i) {
                PortRequest request{};
                frame::CallDriver(CTL_PORT, ACCESS_GET, &request);
            }
        });
    }
    go.store(true);
    for (auto& thread : requesters) thread.join();
    Driver().SetHook(nullptr);
    EXPECT_EQ(most.load(), 1);
}

// Built on the plain test base because the test makes its own attach, which has to fail.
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
    // The recorder is one shared instance, so requests left by earlier tests are cleared before
    // the check for none.
    RecordingDriver::Instance().Reset();
    EXPECT_FALSE(LibraryAttach(options));
    EXPECT_EQ(dio_writedword(0, 0xFFFFFFFF), 0);
    ReverseOutputs(1);
    EXPECT_TRUE(RecordingDriver::Instance().Requests().empty());
}

}  // namespace
}  // namespace vorn::test
