// The Win32 platform layer: named locks, the shared block, file appends.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/foreign_object_win32.h"
#include "tests/support/library_fixture.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;

// Runs the platform calls against real Windows objects. One fixture opens named machine objects,
// reads and writes the mapped block as 32-bit words, and closes whatever is still open in
// TearDown, so a test can hold several opens of the same names at once. The other appends to a
// file in a temporary directory while the test holds its own handle with a chosen share mode.
constexpr std::size_t kBlockSize = 4096;

// Touches word 0 only, which leaves word 1 for the tests to write and to check for zero.
void MarkInitialised(void* block) { static_cast<uint32_t*>(block)[0] = 0xC0FFEEu; }

class MachineObjectsTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (auto* o : opened_) platform::CloseMachineObjects(o, false);
    }

    platform::MachineObjects* Open() {
        std::string error;
        platform::MachineNames names{prefix_.c_str(), "driver", "state", "block"};
        auto* o = platform::OpenMachineObjects(names, kBlockSize, MarkInitialised, error);
        EXPECT_NE(o, nullptr) << error;
        if (o) opened_.push_back(o);
        return o;
    }

    void Close(platform::MachineObjects* o) {
        // Forgotten before closing, or TearDown would close the same pointer again.
        std::erase(opened_, o);
        platform::CloseMachineObjects(o, false);
    }

    static uint32_t* Words(platform::MachineObjects* o) { return static_cast<uint32_t*>(o->block); }

    std::string prefix_ = UniqueNamePrefix();
    std::vector<platform::MachineObjects*> opened_;
};

TEST_F(MachineObjectsTest, FirstOpenInitialisesLaterOpensShareTheBlock) {
    auto* first = Open();
    ASSERT_TRUE(first && first->createdBlock);
    EXPECT_EQ(Words(first)[0], 0xC0FFEEu);
    Words(first)[1] = 42;
    auto* second = Open();
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->createdBlock);
    EXPECT_NE(second->block, first->block) << "a view of its own";
    EXPECT_EQ(Words(second)[1], 42u) << "one block behind both views";
}

TEST_F(MachineObjectsTest, BlockIsFreshOnceEveryHolderHasClosed) {
    auto* first = Open();
    ASSERT_TRUE(first);
    Words(first)[1] = 42;
    Close(first);
    auto* again = Open();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->createdBlock);
    // Windows hands out a new page-file-backed section zeroed, so 0 here instead of 42 shows that
    // the old block is gone.
    EXPECT_EQ(Words(again)[1], 0u);
}

TEST_F(MachineObjectsTest, LockIsReentrantAndExcludesOtherThreadsUntilFullyReleased) {
    auto* o = Open();
    ASSERT_TRUE(o);
    platform::AcquireLock(*o->stateLock);
    ASSERT_TRUE(platform::Got(platform::TryAcquireLock(*o->stateLock)));
    auto tryElsewhere = [&] {
        return std::async(std::launch::async,
                          [&] {
                              bool got = platform::Got(platform::TryAcquireLock(*o->stateLock));
                              if (got) platform::ReleaseLock(*o->stateLock);
                              return got;
                          })
            .get();
    };
    platform::ReleaseLock(*o->stateLock);
    EXPECT_FALSE(tryElsewhere()) << "still held once";
    platform::ReleaseLock(*o->stateLock);
    EXPECT_TRUE(tryElsewhere());
}

TEST_F(MachineObjectsTest, LockLeftByAnEndedThreadIsOwnedByTheNextTaker) {
    auto* o = Open();
    ASSERT_TRUE(o);
    std::thread([&] { platform::AcquireLock(*o->stateLock); }).join();
    ASSERT_EQ(platform::TryAcquireLock(*o->stateLock), platform::Take::kTakenFromDead)
        << "an abandoned lock is taken, not refused, and said to be";
    platform::ReleaseLock(*o->stateLock);
    auto taken = std::async(std::launch::async, [&] {
        platform::AcquireLock(*o->stateLock);
        platform::ReleaseLock(*o->stateLock);
        return true;
    });
    EXPECT_EQ(taken.wait_for(10s), std::future_status::ready) << "the taker released it again";
}

TEST_F(MachineObjectsTest, BlockOfAnotherSizeIsRefused) {
    ASSERT_TRUE(Open());
    std::string error;
    platform::MachineNames names{prefix_.c_str(), "driver", "state", "block"};
    EXPECT_EQ(platform::OpenMachineObjects(names, 16 * kBlockSize, MarkInitialised, error), nullptr);
    EXPECT_EQ(error.rfind(prefix_ + "block cannot be mapped at " + std::to_string(16 * kBlockSize) + " bytes", 0), 0u)
        << error;
}

// Another account's objects under the names, open to every user.
struct ForeignCase {
    const char* label;
    const char* name;  // after the prefix
    bool mapping;
};

std::ostream& operator<<(std::ostream& out, const ForeignCase& c) { return out << c.label; }

class ForeignObjectTest : public MachineObjectsTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignObjectTest, IsRefusedWithItsName) {
    ForeignObject squatted(prefix_ + GetParam().name, GetParam().mapping);
    if (!squatted.Made()) GTEST_SKIP() << "this system lets no process give an object another owner";
    std::string error;
    platform::MachineNames names{prefix_.c_str(), "driver", "state", "block"};
    EXPECT_EQ(platform::OpenMachineObjects(names, kBlockSize, MarkInitialised, error), nullptr);
    EXPECT_EQ(error, prefix_ + GetParam().name + " was created by another user");
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ForeignObjectTest,
    ::testing::Values(ForeignCase{"DriverLock", "driver", false}, ForeignCase{"StateLock", "state", false},
                      ForeignCase{"CreationGate", "block_Creation", false}, ForeignCase{"Block", "block", true}),
    [](const auto& info) { return std::string(info.param.label); });

class FileAppendTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    HANDLE OpenElsewhere(DWORD share) {
        return CreateFileA(path_.c_str(), GENERIC_READ, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("vorn-append-" + UniqueNamePrefix());
    std::string path_ = (dir_ / "trace.txt").string();
};

TEST_F(FileAppendTest, AppendsWhileAReaderHasTheFileOpen) {
    ASSERT_TRUE(platform::AppendToFile(path_.c_str(), "one\n", 4));
    // Without FILE_SHARE_WRITE the reader's handle would itself block the append.
    HANDLE reader = OpenElsewhere(FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(platform::AppendToFile(path_.c_str(), "two\n", 4));
    CloseHandle(reader);
    EXPECT_EQ(ReadFile(path_), "one\ntwo\n");
}

TEST_F(FileAppendTest, FileHeldWithoutSharingIsGivenUpSoon) {
    HANDLE exclusive = OpenElsewhere(0);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::AppendToFile(path_.c_str(), "lost\n", 5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    CloseHandle(exclusive);
    EXPECT_TRUE(platform::AppendToFile(path_.c_str(), "kept\n", 5));
    EXPECT_EQ(ReadFile(path_), "kept\n");
}

}  // namespace
}  // namespace vorn::test
