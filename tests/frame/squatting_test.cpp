// Another user, or a careless one, gets at the game's machine-wide objects
// first. Every object that is not the game user's own, owner-only and of its
// size is refused with one line on standard error that names it, and the
// game never joins it: its exports then do nothing.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "frame/frame.h"
#include "library/library.h"
#include "libvorn.h"
#include "platform/posix/owner_seats.h"
#include "platform/posix/presence_gate.h"
#include "platform/posix/shm_object.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"
#include "tests/support/second_user.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Plants foreign, altered or locked objects under names the library is about to use, loads it, and
// compares what it printed, whether it attached and whether the planted bytes changed. Names,
// paths and sizes are derived per kind of object, so a fault can be planted with ordinary file
// calls on /dev/shm. Child processes act as an attached peer or as the squatter, and each reports
// ready before the test goes on. The order is peer, fault, snapshot, load; teardown detaches, ends
// the children, then removes the files.
enum class Object { kPresence, kDriverLock, kStateLock, kSeats, kBlock };
constexpr Object kObjects[] = {Object::kPresence, Object::kDriverLock, Object::kStateLock, Object::kSeats, Object::kBlock};

const char* BaseName(Object object) {
    switch (object) {
        case Object::kPresence: return platform::posix::kPresenceName;
        case Object::kDriverLock: return frame::kDriverLockName;
        case Object::kStateLock: return frame::kStateLockName;
        case Object::kSeats: return platform::posix::kOwnerSeatsName;
        case Object::kBlock: return frame::kSharedBlockName;
    }
    return "";
}

// These must equal the sizes the library expects: presence is empty, a lock is one mutex, the
// seats are an array of kOwnerSeatCount mutexes. If they drift apart, a planted file fails on its
// size before the fault under test is reached.
std::size_t SizeOf(Object object) {
    switch (object) {
        case Object::kPresence: return 0;
        case Object::kDriverLock:
        case Object::kStateLock: return sizeof(pthread_mutex_t);
        case Object::kSeats: return sizeof(pthread_mutex_t) * platform::kOwnerSeatCount;
        case Object::kBlock: return sizeof(SharedIoState);
    }
    return 0;
}

std::string Uid(uid_t uid) { return std::to_string(uid); }

// A file of this user, made as the library would make it.
void MakeOwnFile(const std::string& path, std::size_t size) {
    // O_EXCL makes the open fail on a name that exists, so an object of a peer is never taken for
    // a new file.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    // Growing the empty file fills it with zero bytes.
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

class SquattingTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = UniqueNamePrefix();
        dir_ = fs::temp_directory_path() / ("vorn-squat-" + prefix_);
        fs::create_directories(dir_);
    }

    void TearDown() override {
        // A refused load leaves nothing to detach, so this depends on what the last Load returned.
        if (attached_) LibraryDetach(false);
        for (auto& child : children_) {
            child->AskToLeave();
            // Waiting here means that no child still uses the objects when their files are removed
            // below.
            child->Wait();
        }
        for (auto& entry : fs::directory_iterator("/dev/shm")) {
            // rfind with position 0 tests only the start of the name, so files of tests with other
            // prefixes stay.
            if (entry.path().filename().string().rfind(prefix_, 0) == 0) fs::remove(entry.path());
        }
        fs::remove_all(dir_);
    }

    std::string Name(Object object) const { return platform::posix::ShmName(prefix_.c_str(), BaseName(object)); }
    // The object name brings its own leading slash, so no separator is added.
    std::string Path(Object object) const { return "/dev/shm" + Name(object); }

    // The game loads its library under this test's names; what it said on standard error.
    std::string Load() {
        frame::AttachOptions options;
        options.namePrefix = prefix_.c_str();
        options.entryOverride = RecordingDriver::Entry;
        // Cleared before the attach, so a later check for an empty request list covers the load
        // itself as well as the calls after it.
        RecordingDriver::Instance().Reset();
        ConsoleCapture errors(STDERR_FILENO);
        attached_ = LibraryAttach(options);
        return errors.Text();
    }

    // Tests compare the whole captured text with this, so a second line on standard error fails
    // them too.
    static std::string Refusal(const std::string& why) { return "LibVorn: " + why + "; every call will do nothing\n"; }

    // Another game process of this user, attached until the test ends.
    void StartPeer() {
        auto peer = std::make_unique<ChildProcess>(std::vector<std::string>{
            VORN_CORE_PROBE, "frame", prefix_, "set-invert-and-stay", "1"});
        // Once the peer is ready its objects exist, and a fault planted afterwards replaces or
        // alters objects in use.
        ASSERT_EQ(peer->ReadLine(), "ready");
        children_.push_back(std::move(peer));
    }

    // A null user starts the squatter as the current user. The actions form one flat list of
    // verbs, each followed by its arguments, and are done by the time the child says ready.
    void Squat(const SecondUser* user, const std::vector<std::string>& actions) {
        auto squatter = StartSquatter(user, actions);
        ASSERT_EQ(squatter->ReadLine(), "ready");
        children_.push_back(std::move(squatter));
    }

    // After a refused load no call reaches the driver or any object.
    void ExpectExportsDoNothing() {
        EXPECT_EQ(dio_writedword(0, 0xFFFFFFFF), 0);
        ReverseOutputs(1);
        OutputOn(3);
        MeterAdd(0, 5);
        EXPECT_TRUE(RecordingDriver::Instance().Requests().empty());
    }

    std::string prefix_;
    fs::path dir_;
    bool attached_ = false;
    // Kept until teardown, so the peer's presence and the squatter's locks last through the load.
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

// Each value leaves the other properties as the library makes them, except that kOtherOwner is
// also open to all. Its expected line names the owner and not mode 0666, so ownership has to be
// checked before the mode.
enum class Fault { kOtherOwner, kSymlink, kOpenToAll, kWrongSize };

struct SquatCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* label;
    Object object;
    Fault fault;
    bool peerPresent;  // a game process is attached: the object is opened, not made
    bool refused;      // false: this user's stale object, removed and made anew
};

std::ostream& operator<<(std::ostream& out, const SquatCase& c) { return out << c.label; }

class SquatCaseTest : public SquattingTest, public ::testing::WithParamInterface<SquatCase> {
protected:
    // Puts the case's fault under the object's name; returns the file whose
    // bytes the game must leave alone, and the reason it must give.
    std::pair<std::string, std::string> PlantFault(const SquatCase& c, const SecondUser* other) {
        std::string path = Path(c.object), name = Name(c.object);
        std::size_t size = SizeOf(c.object);
        switch (c.fault) {
            case Fault::kOtherOwner:
                // With a peer the name is taken by this user's object. Removing it frees only the
                // name, and the peer keeps what it has open; without a peer there is nothing to
                // remove, which is no error.
                fs::remove(path);
                Squat(other, {"create", path, "0666", std::to_string(size), "0"});
                return {path,
                        name + " belongs to user " + Uid(other->uid) + ", not to this user (" + Uid(geteuid()) + ")"};
            case Fault::kSymlink: {
                // To a file of the game's user that would pass every check itself.
                std::string target = (dir_ / "target").string();
                // Right owner, mode and size, so only the link itself can be the reason for the
                // refusal.
                MakeOwnFile(target, size);
                fs::remove(path);
                fs::create_symlink(target, path);
                return {target, name + " is a symbolic link"};
            }
            case Fault::kOpenToAll:
                // Beside a peer the live object is altered in place; alone, a stale one is made
                // first.
                if (!fs::exists(path)) MakeOwnFile(path, size);
                EXPECT_EQ(chmod(path.c_str(), 0666), 0);
                return {path, name + " has mode 0666, not 0600"};
            case Fault::kWrongSize:
                if (!fs::exists(path)) MakeOwnFile(path, size);
                // Growing by 8 keeps the existing bytes, so a peer's mapping stays valid. For the
                // empty presence object the line then reads "is 8 bytes long, not 0".
                EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size + 8)), 0);
                return {path, name + " is " + std::to_string(size + 8) + " bytes long, not " + std::to_string(size)};
        }
        return {};
    }
};

TEST_P(SquatCaseTest, ObjectNotTheGamesOwnIsRefusedWithItsLineAndNeverJoined) {
    const SquatCase& c = GetParam();
    const SecondUser* other = nullptr;
    // Only the ownership cases need a second account; the others run without one.
    if (c.fault == Fault::kOtherOwner) {
        std::string why;
        other = GetSecondUser(why);
        if (!other) GTEST_SKIP() << "no second user: " << why;
    }
    if (c.peerPresent) {
        ASSERT_NO_FATAL_FAILURE(StartPeer());
    }
    auto [watched, why] = PlantFault(c, other);
    // A fatal assertion inside a helper returns from that helper alone, so the test has to stop
    // here itself.
    ASSERT_FALSE(HasFatalFailure());
    // Taken after planting and before the load. For a link this is the target's content, which a
    // game that followed the link could change.
    std::string before = ReadFile(watched);

    std::string said = Load();
    if (!c.refused) {
        EXPECT_TRUE(attached_);
        EXPECT_EQ(said, "");
        struct stat info {};
        ASSERT_EQ(stat(Path(c.object).c_str(), &info), 0);
        // The planted object had another mode or size, so passing these checks means it was
        // replaced, not just accepted. The mask also covers the set-id and sticky bits.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        EXPECT_EQ(static_cast<std::size_t>(info.st_size), SizeOf(c.object));
        return;
    }
    EXPECT_FALSE(attached_);
    EXPECT_EQ(said, Refusal(why));
    ExpectExportsDoNothing();
    EXPECT_EQ(ReadFile(watched), before) << "the game wrote into what it refused";
}

// A wrong mode or size in this user's own block or state lock is refused beside a peer but
// repaired when nobody is attached, as the last two cases show. Presence is refused even alone, as
// PresenceWithBytes shows.
INSTANTIATE_TEST_SUITE_P(
    Objects, SquatCaseTest,
    ::testing::Values(
        SquatCase{"PresenceOfAnotherUser", Object::kPresence, Fault::kOtherOwner, false, true},
        SquatCase{"PresenceOfAnotherUserBesideAPeer", Object::kPresence, Fault::kOtherOwner, true, true},
        SquatCase{"PresenceAsLink", Object::kPresence, Fault::kSymlink, false, true},
        SquatCase{"PresenceOpenToAllBesideAPeer", Object::kPresence, Fault::kOpenToAll, true, true},
        SquatCase{"PresenceWithBytes", Object::kPresence, Fault::kWrongSize, false, true},
        SquatCase{"DriverLockOfAnotherUser", Object::kDriverLock, Fault::kOtherOwner, false, true},
        SquatCase{"DriverLockAsLinkBesideAPeer", Object::kDriverLock, Fault::kSymlink, true, true},
        SquatCase{"StateLockOfAnotherUserBesideAPeer", Object::kStateLock, Fault::kOtherOwner, true, true},
        SquatCase{"StateLockOpenToAllBesideAPeer", Object::kStateLock, Fault::kOpenToAll, true, true},
        SquatCase{"SeatsOfAnotherUser", Object::kSeats, Fault::kOtherOwner, false, true},
        SquatCase{"SeatsOfAnotherSizeBesideAPeer", Object::kSeats, Fault::kWrongSize, true, true},
        SquatCase{"BlockOfAnotherUser", Object::kBlock, Fault::kOtherOwner, false, true},
        SquatCase{"BlockOfAnotherUserBesideAPeer", Object::kBlock, Fault::kOtherOwner, true, true},
        SquatCase{"BlockAsLink", Object::kBlock, Fault::kSymlink, false, true},
        SquatCase{"BlockOfAnotherSizeBesideAPeer", Object::kBlock, Fault::kWrongSize, true, true},
        SquatCase{"StaleBlockOpenToAllIsMadeAnew", Object::kBlock, Fault::kOpenToAll, false, false},
        SquatCase{"StaleStateLockOfAnotherSizeIsMadeAnew", Object::kStateLock, Fault::kWrongSize, false, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SquattingTest, ObjectsAreTheUsersOwnAndNamedAfterTheUser) {
    ASSERT_EQ(Load(), "");
    ASSERT_TRUE(attached_);
    for (Object object : kObjects) {
        std::string name = Name(object);
        // Compares the tail of the name: for user 1000 the last five characters must be ".1000".
        EXPECT_EQ(name.substr(name.size() - Uid(geteuid()).size() - 1), "." + Uid(geteuid()));
        struct stat info {};
        // lstat does not follow a link, so a link would fail the regular-file check below.
        ASSERT_EQ(lstat(Path(object).c_str(), &info), 0) << name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
        EXPECT_EQ(info.st_uid, geteuid()) << name;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(static_cast<std::size_t>(info.st_size), SizeOf(object)) << name;
    }
}

// Another user's full set of objects, open to every user, with that user
// present on them: joining would hand the game's switches and locks over.
TEST_F(SquattingTest, ObjectsAnotherUserMadeFirstAndOpenedToAllAreNeverJoined) {
    std::string why;
    const SecondUser* other = GetSecondUser(why);
    if (!other) GTEST_SKIP() << "no second user: " << why;
    std::vector<std::string> actions;
    for (Object object : kObjects) {
        actions.insert(actions.end(), {"create", Path(object), "0666", std::to_string(SizeOf(object)), "0x5a"});
    }
    // Byte 1 read-locked marks the other user as present; the gate tests below write-lock byte 0
    // instead.
    actions.insert(actions.end(), {"lock", Path(Object::kPresence), "1", "r"});
    ASSERT_NO_FATAL_FAILURE(Squat(other, actions));
    std::string block = ReadFile(Path(Object::kBlock));

    // All five objects are foreign, yet only presence is named: the load stops at the first
    // refusal.
    EXPECT_EQ(Load(), Refusal(Name(Object::kPresence) + " belongs to user " + Uid(other->uid) + ", not to this user (" +
                              Uid(geteuid()) + ")"));
    EXPECT_FALSE(attached_);
    ExpectExportsDoNothing();
    EXPECT_EQ(ReadFile(Path(Object::kBlock)), block) << "the game changed the other user's block";
}

TEST_F(SquattingTest, GateLockedByAnotherUserDoesNotHoldTheLoad) {
    std::string why;
    const SecondUser* other = GetSecondUser(why);
    if (!other) GTEST_SKIP() << "no second user: " << why;
    std::string presence = Path(Object::kPresence);
    ASSERT_NO_FATAL_FAILURE(Squat(other, {"create", presence, "0666", "0", "0", "lock", presence, "0", "w"}));
    auto load = std::async(std::launch::async, [this] { return Load(); });
    ASSERT_EQ(load.wait_for(60s), std::future_status::ready) << "the load waits for another user's lock";
    // The ownership line, not the one about a locked gate, shows that the refusal did not come
    // from waiting for the lock.
    EXPECT_EQ(load.get(), Refusal(Name(Object::kPresence) + " belongs to user " + Uid(other->uid) +
                                  ", not to this user (" + Uid(geteuid()) + ")"));
    EXPECT_FALSE(attached_);
}

TEST_F(SquattingTest, GateHeldTooLongByAProcessOfThisUserEndsTheLoadWithARefusal) {
    std::string presence = Path(Object::kPresence);
    // Owner, mode and size are all right here, so the lock on byte 0 is the only obstacle.
    ASSERT_NO_FATAL_FAILURE(Squat(nullptr, {"create", presence, "0600", "0", "0", "lock", presence, "0", "w"}));
    auto load = std::async(std::launch::async, [this] { return Load(); });
    // The bound is far above the 10 s named in the expected line, which leaves room for a slow
    // machine.
    ASSERT_EQ(load.wait_for(100s), std::future_status::ready) << "the load waits for ever";
    EXPECT_EQ(load.get(),
              Refusal("the gate of " + Name(Object::kPresence) + " stayed locked by another process for 10 s"));
    EXPECT_FALSE(attached_);
}

}  // namespace
}  // namespace vorn::test
