// The board's shared memory and SRAM file belong to the user who runs it.
// Whatever another user, or a careless one, put under their names is refused
// with one line on standard error that names it, and never used.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "driver/driver_records.h"
#include "sim/qmxsim.h"
#include "tests/support/console_capture.h"
#include "tests/support/second_user.h"
#include "tests/support/test_environment.h"

// Each refusal test plants one faulty object, link, file or folder before the board is powered on,
// then expects the matching error status, a single line on standard error and unchanged contents
// in what it planted. The fixture gives each test its own board name and state folder through the
// environment, and the tests build the paths they plant at from those same two strings. Cases that
// need a second account are skipped when there is none. The last test plants nothing and checks
// the modes of what the board itself creates.
extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace qmxsim_test {
namespace {

namespace fs = std::filesystem;
using vorn::test::ConsoleCapture;

std::string Uid(uid_t uid) { return std::to_string(uid); }

// O_EXCL makes a leftover file at this path a failure instead of something to reuse. A failed
// ASSERT only leaves this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void MakeFile(const std::string& path, mode_t mode, std::size_t size) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    ASSERT_GE(fd, 0) << path;
    // open() takes the umask out of the mode: with umask 022 a wanted 0666 would arrive as 0644,
    // and the message expected by the test would not match.
    EXPECT_EQ(fchmod(fd, mode), 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

// A path that cannot be opened gives the same empty string as an empty file, so a file that does
// not exist yet can be compared before and after too.
std::string ReadWhole(const std::string& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
        std::fclose(file);
    }
    return text;
}

// lstat looks at a link itself, not at its target. A missing path gives 0, which fails a
// comparison with 0600.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The first three faults lie in the object or file itself; the two folder faults are used by the
// SRAM tests only.
enum class Fault { kOtherOwner, kSymlink, kOpenToAll, kFolderOpenToAll, kFolderOfOtherUser };

struct OwnershipCase {
    // Becomes the last part of the test name, so it must be unique in its suite and hold no spaces
    // or punctuation.
    const char* label;
    Fault fault;
};

std::ostream& operator<<(std::ostream& out, const OwnershipCase& c) { return out << c.label; }

class OwnershipTest : public ::testing::TestWithParam<OwnershipCase> {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id keeps test programs running side by side apart, the counter the tests
        // within one: process 4242 gets vt4242_own0, then vt4242_own1.
        board_ = "vt" + std::to_string(getpid()) + "_own" + std::to_string(counter++);
        folder_ = (fs::temp_directory_path() / ("qmxsim-own-" + board_)).string();
        fs::create_directories(folder_);
        vorn::test::SetEnvironment("QMXSIM_BOARD", board_);
        vorn::test::SetEnvironment("QMXSIM_STATE_DIR", folder_);
        // A value inherited from the caller's shell would move the SRAM file out of folder_, where
        // the tests look for it.
        vorn::test::UnsetEnvironment("QMXSIM_SRAM_FILE");
    }

    void TearDown() override {
        qmxsim_power_off();
        for (auto& child : children_) child->Wait();
        for (auto& entry : fs::directory_iterator("/dev/shm")) {
            // rfind with position 0 is a starts-with test. The dot after the board name keeps the
            // clean-up of ..._own1 away from the objects of ..._own10.
            if (entry.path().filename().string().rfind("vorn-sim." + board_ + ".", 0) == 0) fs::remove(entry.path());
        }
        fs::remove_all(folder_);
    }

    // For board vt4242_own0 and user 1000 this is /vorn-sim.vt4242_own0.1000. The leading slash
    // belongs to the shared memory name and also joins it to /dev/shm in BoardPath.
    std::string BoardObject() const { return "/vorn-sim." + board_ + "." + Uid(geteuid()); }
    std::string BoardPath() const { return "/dev/shm" + BoardObject(); }

    // Asks for one byte of the first bank through the driver entry and returns only the status;
    // fields not set here stay zero.
    static int32_t ReadSram() {
        uint8_t byte = 0;
        SramRequest request{};
        request.command = SRAM_CMD;
        request.length = 1;
        request.bankMask = 1;
        request.buffer = &byte;
        return QMX_CTLCODE(CTL_SRAM, ACCESS_GET, &request);
    }

    // GTEST_SKIP has to return from the test body itself, so this only stores the reason in
    // skipWhy_ and returns null for the test to act on.
    const vorn::test::SecondUser* OtherUserOrSkip() {
        std::string why;
        const vorn::test::SecondUser* other = vorn::test::GetSecondUser(why);
        if (!other) skipWhy_ = why;
        return other;
    }

    void Squat(const vorn::test::SecondUser* user, const std::vector<std::string>& actions) {
        auto squatter = vorn::test::StartSquatter(user, actions);
        // Blocks until the other process reports itself ready, so that power-on cannot run ahead
        // of the planted object.
        ASSERT_EQ(squatter->ReadLine(), "ready");
        children_.push_back(std::move(squatter));
    }

    std::string board_, folder_, skipWhy_;
    std::vector<std::unique_ptr<vorn::test::ChildProcess>> children_;
};

class BoardObjectTest : public OwnershipTest {};

TEST_P(BoardObjectTest, ObjectNotTheUsersOwnGivesNoBoardWithOneLine) {
    // watched is the file whose contents must not change: the object itself, or the target when
    // the object is a link.
    std::string why, watched = BoardPath();
    switch (GetParam().fault) {
        case Fault::kOtherOwner: {
            const auto* other = OtherUserOrSkip();
            if (!other) GTEST_SKIP() << "no second user: " << skipWhy_;
            ASSERT_NO_FATAL_FAILURE(Squat(other, {"create", BoardPath(), "0666", "4096", "0"}));
            why = BoardObject() + " belongs to user " + Uid(other->uid) + ", not to this user " + Uid(geteuid());
            break;
        }
        case Fault::kSymlink:
            watched = folder_ + "/target";
            // The target has the right owner and mode, which leaves the link as the only reason to
            // refuse.
            ASSERT_NO_FATAL_FAILURE(MakeFile(watched, 0600, 4096));
            fs::create_symlink(watched, BoardPath());
            why = BoardObject() + " is a symbolic link";
            break;
        default:
            ASSERT_NO_FATAL_FAILURE(MakeFile(BoardPath(), 0666, 4096));
            why = BoardObject() + " has mode 0666, not 0600";
            break;
    }
    std::string before = ReadWhole(watched);
    ConsoleCapture errors(STDERR_FILENO);
    EXPECT_EQ(qmxsim_power_on(), QMXSIM_E_NO_BOARD);
    // The request must fail like the power-on did, but add no second line to the captured text.
    EXPECT_EQ(ReadSram(), QMXSIM_E_NO_BOARD);
    EXPECT_EQ(errors.Text(), "qmxsim: " + why + "; no board\n") << "one line, said once";
    EXPECT_EQ(ReadWhole(watched), before) << "the board was made in what it refused";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BoardObjectTest,
    ::testing::Values(OwnershipCase{"OfAnotherUser", Fault::kOtherOwner}, OwnershipCase{"AsLink", Fault::kSymlink},
                      OwnershipCase{"OpenToAll", Fault::kOpenToAll}),
    [](const auto& info) { return std::string(info.param.label); });

class SramFileTest : public OwnershipTest {};

TEST_P(SramFileTest, FileNotTheUsersOwnGivesNoSramWithOneLine) {
    std::string folder = folder_, why;
    const vorn::test::SecondUser* other = nullptr;
    Fault fault = GetParam().fault;
    if (fault == Fault::kOtherOwner || fault == Fault::kFolderOfOtherUser) {
        other = OtherUserOrSkip();
        if (!other) GTEST_SKIP() << "no second user: " << skipWhy_;
    }
    // The folder cases move the SRAM file into a subfolder, so that the fault sits on that folder
    // while the state folder stays in order. No file is planted there, so both reads of watched
    // must come back empty.
    if (fault == Fault::kFolderOpenToAll || fault == Fault::kFolderOfOtherUser) {
        folder = folder_ + "/shared";
        fs::create_directory(folder);
        vorn::test::SetEnvironment("QMXSIM_SRAM_FILE", folder + "/board.sram");
    }
    std::string path = folder + "/" + (folder == folder_ ? board_ + ".sram" : "board.sram"), watched = path;
    switch (fault) {
        case Fault::kOtherOwner:
            // In a folder of this user's only root can leave it there.
            ASSERT_NO_FATAL_FAILURE(MakeFile(path, 0600, 0));
            ASSERT_EQ(chown(path.c_str(), other->uid, other->gid), 0);
            why = path + " belongs to user " + Uid(other->uid) + ", not to this user " + Uid(geteuid());
            break;
        case Fault::kSymlink:
            watched = folder_ + "/precious";
            ASSERT_NO_FATAL_FAILURE(MakeFile(watched, 0600, 16));
            fs::create_symlink(watched, path);
            why = path + " is a symbolic link";
            break;
        case Fault::kOpenToAll:
            ASSERT_NO_FATAL_FAILURE(MakeFile(path, 0644, 0));
            why = path + " has mode 0644, not 0600";
            break;
        case Fault::kFolderOpenToAll:
            // Set by chmod because the mode given at creation is cut down by the umask.
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
            why = "folder " + folder + " is writable by every user";
            break;
        case Fault::kFolderOfOtherUser:
            ASSERT_EQ(chown(folder.c_str(), other->uid, other->gid), 0);
            why = "folder " + folder + " belongs to user " + Uid(other->uid);
            break;
    }
    std::string before = ReadWhole(watched);
    // A refused SRAM file does not stop the board from powering on; the refusal shows only at the
    // SRAM request. Capture starts after this call, so the line must come from the reads below.
    ASSERT_EQ(qmxsim_power_on(), QMXSIM_OK);
    ConsoleCapture errors(STDERR_FILENO);
    EXPECT_EQ(ReadSram(), QMXSIM_E_SRAM_FILE);
    EXPECT_EQ(ReadSram(), QMXSIM_E_SRAM_FILE);
    EXPECT_EQ(errors.Text(), "qmxsim: " + why + "; the SRAM is unavailable\n") << "one line, said once";
    EXPECT_EQ(ReadWhole(watched), before) << "the SRAM was put in what was refused";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SramFileTest,
    ::testing::Values(OwnershipCase{"OfAnotherUser", Fault::kOtherOwner}, OwnershipCase{"AsLink", Fault::kSymlink},
                      OwnershipCase{"OpenToAll", Fault::kOpenToAll},
                      OwnershipCase{"InAFolderOpenToAll", Fault::kFolderOpenToAll},
                      OwnershipCase{"InAFolderOfAnotherUser", Fault::kFolderOfOtherUser}),
    [](const auto& info) { return std::string(info.param.label); });

class OwnFilesTest : public OwnershipTest {};

TEST_F(OwnFilesTest, BoardObjectAndSramFileAreTheUsersOwnWhateverTheUmask) {
    // With no umask to narrow them, any creation mode wider than 0600 would show in the checks
    // below.
    mode_t saved = umask(0);
    ASSERT_EQ(qmxsim_power_on(), QMXSIM_OK);
    EXPECT_EQ(ReadSram(), 0);
    umask(saved);
    EXPECT_EQ(ModeOf(BoardPath()), 0600u);
    EXPECT_EQ(ModeOf(folder_ + "/" + board_ + ".sram"), 0600u);
}

}  // namespace
}  // namespace qmxsim_test
