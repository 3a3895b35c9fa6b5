// Eight processes that have started the device, each paying out of a hopper
// of its own and making random valid calls, killed at random and started
// again, while this process (a game that started the device too) watches.
// After each kill the dead process's motor stops; at the end every meter unit
// added stepped the meter once and every hopper paid the coins its payouts
// counted, give or take the coin on its way at each kill.
//
// VORN_SOAK_SECONDS sets the length (3 s by default; the `soak` label runs
// minutes).
#include <array>
#include <random>
#include <string>

#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "tests/crash/crash_layout.h"
#include "tests/crash/crash_support.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/shared_counters.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using namespace crash;

// What the processes of one slot, one life after another, accounted for.
struct Slot {
    int hopper = 0;
    int lives = 0;
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<SharedCounters> counters;
    uint64_t paid = 0;  // coins counted by its ended lives
    uint32_t kills = 0;
    uint64_t unseen = 0;       // coins counted that its processes had not yet kept at their kills
    uint64_t meterUnits = 0;   // units whose MeterAdd returned
    uint64_t meterIntent = 0;  // units of calls cut by a kill, added or not
};

class SoakTest : public SimLibraryTest {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        frame::SilenceConsole();
        for (int h = 1; h <= kSoakProcesses; ++h) {
            FitBoardHopper(h, SoakMotor(h), SoakSensor(h));
        }
        ASSERT_EQ(qmxsim_meter_wire(0, kMeterOutput, 0), QMXSIM_OK);
        const MeterEntry meter{kMeterOutput, 1};
        MeterSet(0, &meter);
        for (int g = 0; g < kLampOutputs; ++g) LampFlash(kFirstLampOutput + g, g);
        DeviceInit();
    }

    void Start(Slot& slot) {
        const std::string
            path = (Dir() / ("counters-" + std::to_string(slot.hopper) + "-" + std::to_string(slot.lives++))).string();
        slot.counters = std::make_unique<SharedCounters>(path);
        ASSERT_TRUE(slot.counters->Mapped());
        const std::vector<std::string> roles{"device", "payout:" + std::to_string(slot.hopper),
                                             "calls:" + std::to_string(random_())};
        slot.process = StartProbe(path, roles, ChildEnvironment());
        ASSERT_TRUE(slot.process && slot.process->Started());
    }

    // Kills the slot's process and waits for its motor to stop; what its
    // life counted is added to the slot's accounts.
    void Kill(Slot& slot) {
        const auto killed = Clock::now();
        slot.process->Kill(kKillAtOnce);
        const double off = MsUntil([&] { return qmxsim_output_get(SoakMotor(slot.hopper)) == 0; }, killed);
        EXPECT_GE(off, 0) << "hopper " << slot.hopper << "'s motor kept running";
        motorOff_.Add(off);
        EXPECT_EQ(slot.process->Wait(), 128 + kKillAtOnce);
        SharedCounters& counters = *slot.counters;
        slot.paid += counters[kPaid].load();
        slot.unseen += CoinsCountedUnseen(counters[kPaidAsOfNs].load(), SteadyNs(killed));
        slot.meterUnits += counters[kMeterUnits].load();
        slot.meterIntent += counters[kMeterIntent].load();
        ++slot.kills;
        slot.process.reset();
    }

    bool LampThreadRuns() {
        frame::StateLockGuard hold;
        return State().lampThreadRunning.load() == 1 && frame::OwnerLives(State().lampSeat.load());
    }

    bool BoardAgreesWithImage() {
        frame::StateLockGuard hold;
        uint32_t board = 0;
        qmxsim_outputs_read(&board);
        return board == State().outputWord.load();
    }

    bool LampsChange() {
        uint32_t before = 0;
        qmxsim_outputs_read(&before);
        return MsUntil(
                   [&] {
                       uint32_t now = 0;
                       qmxsim_outputs_read(&now);
                       return ((now ^ before) & kLampMask) != 0;
                   },
                   Clock::now()) >= 0;
    }

    std::mt19937 random_{static_cast<unsigned>(CurrentProcessId())};
    Figures motorOff_;
};

TEST_F(SoakTest, ProcessesKilledAtRandomLoseNoCoinNoMeterUnitAndStopNoMotor) {
    const auto seconds = std::chrono::seconds(EnvNumber("VORN_SOAK_SECONDS", 3));
    std::array<Slot, kSoakProcesses> slots;
    for (int i = 0; i < kSoakProcesses; ++i) {
        slots[i].hopper = i + 1;
        Start(slots[i]);
        ASSERT_FALSE(HasFatalFailure());
    }
    std::uniform_int_distribution<int> pauseMs(20, 300);
    std::uniform_int_distribution<int> pick(0, kSoakProcesses - 1);
    const auto end = Clock::now() + seconds;
    int kills = 0;
    while (Clock::now() < end && !HasFailure()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random_)));
        Slot& slot = slots[pick(random_)];
        Kill(slot);
        ++kills;
        EXPECT_GE(MsUntil([this] { return LampThreadRuns(); }, Clock::now()), 0) << "no lamp thread after a kill";
        Start(slot);
        ASSERT_FALSE(HasFatalFailure());
    }
    for (Slot& slot : slots) Kill(slot);
    kills += kSoakProcesses;

    // This process's lamp thread runs the lamps and finds the meter thread
    // lost, if a killed process ran it; its own meter thread pulses the rest.
    EXPECT_TRUE(LampsChange()) << "flashing stopped";
    ASSERT_GE(MsUntil([this] { return State().meterThreadRunning.load() == 0; }, Clock::now()), 0)
        << "the units left pending were never pulsed";
    uint64_t units = 0;
    uint64_t intent = 0;
    uint64_t paid = 0;
    uint64_t out = 0;
    for (Slot& slot : slots) {
        units += slot.meterUnits;
        intent += slot.meterIntent;
        qmxsim_hopper_state hopper{};
        qmxsim_hopper_get(slot.hopper, &hopper);
        paid += slot.paid;
        out += hopper.coins_out;
        EXPECT_GE(hopper.coins_out, slot.paid) << "hopper " << slot.hopper << " counted a coin that never left";
        // At each kill the coin on the sensor (the board counts it as it
        // leaves the hopper, the payout as it clears the sensor).
        if (kPayoutCountsEveryCoinUnderLoad) {
            EXPECT_LE(hopper.coins_out, slot.paid + slot.unseen + slot.kills)
                << "hopper " << slot.hopper << ": more than the coin on its way left at a kill";
        }
        EXPECT_EQ(qmxsim_output_get(SoakMotor(slot.hopper)), 0);
    }
    qmxsim_meter_state meter{};
    qmxsim_meter_get(0, &meter);
    EXPECT_GE(meter.count, units) << "a unit added was never pulsed";
    EXPECT_LE(meter.count, units + intent) << "a unit was pulsed twice";
    EXPECT_EQ(meter.short_pulses, 0u) << "a pulse was cut short";
    EXPECT_EQ(State().meterPending[0].load(), 0u);
    EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0) << "the coil is off";
    EXPECT_TRUE(BoardAgreesWithImage());
    std::printf(
        "[ figures  ] soak %lld s, %d kills of %d processes: motor off %s; meter %u steps for %llu units "
        "(+%llu cut by kills); coins out %llu, counted %llu\n",
        static_cast<long long>(seconds.count()), kills, kSoakProcesses, motorOff_.Text().c_str(), meter.count,
        static_cast<unsigned long long>(units), static_cast<unsigned long long>(intent),
        static_cast<unsigned long long>(out), static_cast<unsigned long long>(paid));
}

}  // namespace
}  // namespace vorn::test
