// The machine's first device start-up cut short: a probe's DeviceInit is
// killed (SIGKILL; TerminateProcess on Windows) right after each of its driver
// requests in turn, held there by the simulated board, and at random moments
// of its first 25 ms. Each cut gets a machine of its own (board and shared
// block), with this process on it as a game. Whatever the cut left, a switch
// change must reach this process's image, exactly counted, with the input
// ports configured as a whole start-up leaves them and the outputs started:
//   nextStartUp  this process calls DeviceInit after the kill;
//   watchdog     this process had started the device and closed it again,
//                so its lamp thread runs on, and calls nothing: the owner
//                check of its lamp thread finds the start-up cut and finishes it.
//
// VORN_KILL_ROUNDS sets the random kills (3 by default; the `crash` label runs
// more). The times from the survivor's call (or the kill) until the change is
// in its image are printed for every request number.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/logging.h"
#include "library/library.h"
#include "libvorn.h"
#include "sim/qmxsim.h"
#include "tests/crash/crash_layout.h"
#include "tests/crash/crash_support.h"
#include "tests/support/child_process.h"
#include "tests/support/library_fixture.h"
#include "tests/support/shared_counters.h"
#include "tests/support/test_environment.h"
#include "tests/support/wait_until.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using namespace crash;

constexpr int kStartUpPorts = 14;  // the input ports a start-up enables, at debounce 5
constexpr uint8_t kStartUpDebounce = 5;
constexpr uint8_t kGameDebounce = 9;  // what the watchdog's game had set before the cut start-up
constexpr int32_t kEventIndex = kEventSwitch - 1;
constexpr auto kProbeReady = 20s;

// A machine of its own: a fresh board and shared block under names of their
// own, this process attached as a game is. Gone with it, nothing left behind.
class Machine {
public:
    explicit Machine(const std::filesystem::path& dir) : prefix_(UniqueNamePrefix()) {
        env_ = {"QMXSIM_BOARD=" + prefix_ + "board", "QMXSIM_SRAM_FILE=" + (dir / (prefix_ + ".sram")).string(),
                "VORN_TEST_NAME_PREFIX=" + prefix_};
        SetEnvironment("QMXSIM_BOARD", prefix_ + "board");
        SetEnvironment("QMXSIM_SRAM_FILE", (dir / (prefix_ + ".sram")).string());
        frame::AttachOptions options;
        options.namePrefix = prefix_.c_str();
        options.driverLibrary = frame::kDriverLibraryName;
        attached_ = qmxsim_power_on() == QMXSIM_OK && LibraryAttach(options);
        frame::SilenceConsole();  // the start-up's lines of every round
    }
    ~Machine() {
        if (attached_) LibraryDetach(false);
        qmxsim_power_off();
        ExpectNoSharedMemoryLeft(prefix_);
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    bool Attached() const { return attached_; }
    const std::vector<std::string>& ChildEnvironment() const { return env_; }

private:
    std::string prefix_;
    std::vector<std::string> env_;
    bool attached_ = false;
};

struct Survivor {
    const char* name;
    bool startedTheDeviceBefore;  // and closed it again: its lamp thread runs on
};

void PrintTo(const Survivor& s, std::ostream* out) { *out << s.name; }

// Journal entries after `afterSeq`.
std::vector<qmxsim_journal_entry> JournalAfter(uint64_t afterSeq) {
    std::vector<qmxsim_journal_entry> entries(QMXSIM_JOURNAL_CAPACITY);
    int n = qmxsim_journal_read(afterSeq, entries.data(), static_cast<int>(entries.size()));
    entries.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return entries;
}

int RequestsOfOthers(uint64_t afterSeq) {
    int others = 0;
    for (const auto& entry : JournalAfter(afterSeq)) others += entry.pid != CurrentProcessId();
    return others;
}

double MsSince(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

bool ThisProcessReceives() {
    qmxsim_device_state device{};
    return qmxsim_device_state_get(&device) == QMXSIM_OK && device.receiver_pid == CurrentProcessId();
}

class StartUpCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("vorn-test-" + UniqueNamePrefix());
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);  // for the trace file
        counters_ = std::make_unique<SharedCounters>((dir_ / "counters").string());
        ASSERT_TRUE(counters_->Mapped());
    }
    void TearDown() override {
        counters_.reset();
        std::filesystem::current_path(previousDir_);
        std::filesystem::remove_all(dir_);
    }

    std::unique_ptr<ChildProcess> LaunchStartUp(const Machine& machine) {
        return LaunchProbe((dir_ / "counters").string(), {"device"}, machine.ChildEnvironment());
    }

    // The game's side before the probe starts.
    static void PrepareSurvivor(const Survivor& survivor) {
        if (!survivor.startedTheDeviceBefore) return;
        DeviceInit();
        DebounceSet(kGameDebounce);
        DeviceDeinit();
    }

    // The driver requests of one whole start-up of the probe on a machine
    // prepared for `survivor`.
    int RequestsOfAWholeStartUp(const Survivor& survivor) {
        Machine machine(dir_);
        EXPECT_TRUE(machine.Attached());
        PrepareSurvivor(survivor);
        const uint64_t before = qmxsim_journal_last_seq();
        auto probe = LaunchStartUp(machine);
        EXPECT_EQ(probe->ReadLine(kProbeReady), "ready");
        const int requests = RequestsOfOthers(before);
        const auto journal = JournalAfter(before);
        if (!journal.empty()) {
            DeviceControlRequest first{};
            std::memcpy(&first, journal.front().record, sizeof first);
            EXPECT_EQ(journal.front().code, uint32_t{CTL_DEVICE});
            EXPECT_EQ(first.op, uint32_t{DEVICE_OP_OPEN}) << "the start-up's first request is the open";
        }
        probe->AskToLeave();
        EXPECT_EQ(probe->Wait(), 0);
        return requests;
    }

    // Once the probe is dead, after `made` requests: what the survivor does,
    // and the milliseconds from its call (or from the kill, for the watchdog)
    // until the change made before it is in its image; -1 if never. A probe
    // killed before its first request may have left the device closed: the
    // watchdog has nothing to finish then, and the game's next start-up opens it.
    static double SeeTheChangeMadeAtTheCut(const Survivor& survivor, Clock::time_point killed, int made) {
        qmxsim_switch_set(kEventSwitch, 1);
        if (survivor.startedTheDeviceBefore && made > 0) {
            // No call of its own until its lamp thread has taken the events.
            if (!WaitUntil(ThisProcessReceives)) return -1;
            const bool seen = WaitUntil([] { return ReadSwitch(kEventSwitch) == 1; });
            return seen ? MsSince(killed) : -1;
        }
        const auto called = Clock::now();
        EXPECT_EQ(DeviceInit(), 0);
        const bool seen = WaitUntil([] { return ReadSwitch(kEventSwitch) == 1; });
        return seen ? MsSince(called) : -1;
    }

    // Events flow to this process, each change counted once, and the start-up's
    // work is complete: ports enabled at debounce 5, the outputs started; a
    // start-up now leaves the device and the registration alone.
    static void ExpectAWholeStartUp() {
        EXPECT_TRUE(ThisProcessReceives());
        const uint32_t closures = SwitchOpens(kEventIndex);
        const uint32_t openings = SwitchCloses(kEventIndex);
        qmxsim_switch_set(kEventSwitch, 0);
        EXPECT_TRUE(WaitUntil([] { return ReadSwitch(kEventSwitch) == 0; })) << "events do not flow";
        qmxsim_switch_set(kEventSwitch, 1);
        EXPECT_TRUE(WaitUntil([] { return ReadSwitch(kEventSwitch) == 1; })) << "events do not flow";
        EXPECT_EQ(SwitchCloses(kEventIndex), openings + 1);
        EXPECT_EQ(SwitchOpens(kEventIndex), closures + 1);
        for (int port = 0; port < kStartUpPorts; ++port) {
            qmxsim_input_port config{};
            ASSERT_EQ(qmxsim_input_port_get(port, &config), QMXSIM_OK);
            EXPECT_EQ(config.enabled, 1) << "port " << port;
            EXPECT_EQ(config.bit_mask, 0xFF) << "port " << port;
            EXPECT_EQ(config.debounce_ms, kStartUpDebounce) << "port " << port;
        }
        uint32_t board = 0;
        qmxsim_outputs_read(&board);
        EXPECT_EQ(board, 0u) << "every output off";
        const uint64_t before = qmxsim_journal_last_seq();
        EXPECT_EQ(DeviceInit(), 0);
        for (const auto& entry : JournalAfter(before)) {
            EXPECT_NE(entry.code, uint32_t{CTL_DEVICE}) << "opened or registered again beside a living receiver";
        }
    }

    std::filesystem::path dir_;
    std::filesystem::path previousDir_;
    std::unique_ptr<SharedCounters> counters_;
};

class CutAtEveryRequestTest : public StartUpCutTest, public ::testing::WithParamInterface<Survivor> {};

TEST_P(CutAtEveryRequestTest, SurvivorGetsTheEventsWhateverRequestTheStartUpDiedAfter) {
    const Survivor& survivor = GetParam();
    const int requests = RequestsOfAWholeStartUp(survivor);
    ASSERT_GT(requests, 2) << "open, registration, then the inputs";
    Figures seen;
    std::string perRequest;
    for (int k = 1; k <= requests && !HasFailure(); ++k) {
        SCOPED_TRACE("killed after request " + std::to_string(k) + " of " + std::to_string(requests));
        Machine machine(dir_);
        ASSERT_TRUE(machine.Attached());
        PrepareSurvivor(survivor);
        const uint64_t before = qmxsim_journal_last_seq();
        ASSERT_EQ(qmxsim_hold_set(before + static_cast<uint64_t>(k)), QMXSIM_OK);
        auto probe = LaunchStartUp(machine);
        ASSERT_TRUE(probe->Started());
        ASSERT_EQ(qmxsim_hold_wait(20000), QMXSIM_OK) << "the start-up never made request " << k;
        qmxsim_hold_state hold{};
        ASSERT_EQ(qmxsim_hold_get(&hold), QMXSIM_OK);
        const auto journal = JournalAfter(before);
        ASSERT_EQ(journal.size(), static_cast<std::size_t>(k));
        for (const auto& entry : journal) ASSERT_EQ(entry.pid, hold.held_pid) << "only the probe's requests";

        const auto killed = Clock::now();
        probe->Kill(kKillAtOnce);
        EXPECT_EQ(probe->Wait(), 128 + kKillAtOnce);
        ASSERT_EQ(qmxsim_hold_set(0), QMXSIM_OK);
        const double ms = SeeTheChangeMadeAtTheCut(survivor, killed, k);
        ASSERT_GE(ms, 0) << "the change made at the cut never reached the image";
        seen.Add(ms);
        char figure[32];
        std::snprintf(figure, sizeof figure, " %d:%.1f", k, ms);
        perRequest += figure;
        ExpectAWholeStartUp();
    }
    std::printf("[ figures  ] %s, cut after each of %d requests: change seen %s from the %s\n", survivor.name, requests,
                seen.Text().c_str(), survivor.startedTheDeviceBefore ? "kill" : "survivor's DeviceInit");
    std::printf("[ figures  ] %s, ms by request:%s\n", survivor.name, perRequest.c_str());
}

INSTANTIATE_TEST_SUITE_P(Survivors, CutAtEveryRequestTest,
                         ::testing::Values(Survivor{"nextStartUp", false}, Survivor{"watchdog", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class CutAtRandomTest : public StartUpCutTest, public ::testing::WithParamInterface<Survivor> {};

TEST_P(CutAtRandomTest, SurvivorGetsTheEventsWheneverTheStartUpDied) {
    const Survivor& survivor = GetParam();
    const int rounds = EnvNumber("VORN_KILL_ROUNDS", 3);
    const int requests = RequestsOfAWholeStartUp(survivor);
    std::mt19937 random(static_cast<unsigned>(CurrentProcessId()));
    std::uniform_int_distribution<int> delayUs(0, 25000);
    Figures seen;
    int withinStartUp = 0;  // killed after one of its requests and before its last
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        Machine machine(dir_);
        ASSERT_TRUE(machine.Attached());
        PrepareSurvivor(survivor);
        const uint64_t before = qmxsim_journal_last_seq();
        auto probe = LaunchStartUp(machine);
        ASSERT_TRUE(probe->Started());
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        const auto killed = Clock::now();
        probe->Kill(kKillAtOnce);
        EXPECT_EQ(probe->Wait(), 128 + kKillAtOnce);
        const int made = RequestsOfOthers(before);
        withinStartUp += made > 0 && made < requests;
        const double ms = SeeTheChangeMadeAtTheCut(survivor, killed, made);
        ASSERT_GE(ms, 0) << "the change made at the cut never reached the image (" << made << " requests made)";
        seen.Add(ms);
        ExpectAWholeStartUp();
    }
    std::printf("[ figures  ] %s, %d random kills (%d between its first and its last of %d requests): change seen %s\n",
                survivor.name, rounds, withinStartUp, requests, seen.Text().c_str());
}

INSTANTIATE_TEST_SUITE_P(Survivors, CutAtRandomTest,
                         ::testing::Values(Survivor{"nextStartUp", false}, Survivor{"watchdog", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test
