// Processes killed at random moments (SIGKILL; TerminateProcess on Windows)
// while they run the machine: the lamp thread, the driver's events, a payout,
// the meter thread, and calls that hold the state lock without pause. This
// process stays, as a game that has started the device does, and after each
// kill checks, without calling anything that would repair for it: the motor
// goes off, flashing goes on, events are seen again, the board's outputs agree
// with the image, and no coin or meter unit is lost or counted twice.
//
// VORN_KILL_ROUNDS sets the kills per scenario (3 by default; the `crash` label
// runs hundreds). The times from each kill to each repair are printed.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "libvorn.h"
#include "outputs/lamp_thread.h"
#include "tests/crash/crash_layout.h"
#include "tests/crash/crash_support.h"
#include "tests/support/board_hoppers.h"
#include "tests/support/child_process.h"
#include "tests/support/shared_counters.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_environment.h"

namespace vorn::test {
namespace {

using namespace std::chrono_literals;
using namespace crash;

int Rounds() { return EnvNumber("VORN_KILL_ROUNDS", 3); }

struct Scenario {
    const char* name;
    std::vector<std::string> roles;
    bool Has(const std::string& role) const {
        return std::any_of(roles.begin(), roles.end(), [&](const std::string& r) { return r.rfind(role, 0) == 0; });
    }
};

void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

constexpr uint32_t kMeterUnitsPerKill = 2;

class KillTest : public SimLibraryTest, public ::testing::WithParamInterface<Scenario> {
protected:
    void SetUp() override {
        SimLibraryTest::SetUp();
        if (HasFatalFailure()) return;
        frame::SilenceConsole();  // the meter and payout lines of many rounds
        counters_ = std::make_unique<SharedCounters>((Dir() / "counters").string());
        ASSERT_TRUE(counters_->Mapped());
        Wire();
    }
    void TearDown() override {
        counters_.reset();
        SimLibraryTest::TearDown();
    }

    void Wire() {
        FitBoardHopper(0, kMotorOutput, kSensorSwitch);
        ASSERT_EQ(qmxsim_meter_wire(0, kMeterOutput, 0), QMXSIM_OK);
        const MeterEntry meter{kMeterOutput, 1};
        MeterSet(0, &meter);
        for (int g = 0; g < kLampOutputs; ++g) LampFlash(kFirstLampOutput + g, g);
        // The machine's first start-up puts every output off: done here, so it
        // cuts no victim's pulse short.
        DeviceInit();
    }

    // Leaves the machine to the next victim: it will open the device, take
    // the events and run the lamp thread and the meter thread.
    void HandOver() {
        outputs::StopLampThread();
        DeviceDeinit();
        ASSERT_GE(MsUntil([this] { return State().meterThreadRunning.load() == 0; }, Clock::now()), 0)
            << "the meters never went idle";
    }

    std::unique_ptr<ChildProcess> StartVictim(const Scenario& scenario) {
        return StartProbe((Dir() / "counters").string(), scenario.roles, ChildEnvironment());
    }

    bool OwnLampThreadRuns() {
        frame::StateLockGuard hold;
        const uint16_t lampSeat = State().lampSeat.load();
        return frame::RecordedKind(lampSeat) == frame::OwnerKind::kLampThread &&
               frame::RecordedDatum(lampSeat) == outputs::LampThreadSeat() && State().lampThreadRunning.load() == 1;
    }

    bool BoardAgreesWithImage() {
        frame::StateLockGuard hold;
        uint32_t board = 0;
        qmxsim_outputs_read(&board);
        return board == State().outputWord.load();
    }

    static uint32_t CoinsOut() {
        qmxsim_hopper_state hopper{};
        qmxsim_hopper_get(0, &hopper);
        return hopper.coins_out;
    }
    static qmxsim_meter_state Meter() {
        qmxsim_meter_state meter{};
        qmxsim_meter_get(0, &meter);
        return meter;
    }

    std::unique_ptr<SharedCounters> counters_;
    Figures motorOff_, lampsOn_, eventSeen_;
};

TEST_P(KillTest, MachineKeepsWorkingAfterEveryKill) {
    const Scenario& scenario = GetParam();
    std::mt19937 random(static_cast<unsigned>(CurrentProcessId()));
    std::uniform_int_distribution<int> delayMs(0, scenario.Has("meter") ? 400 : 250);
    const int rounds = Rounds();
    uint32_t meterUnits = 0;
    bool eventMade = false;
    int killsDone = 0;
    struct {
        uint64_t out = 0, paid = 0, unseen = 0;
    } coins;
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1));
        HandOver();
        (*counters_)[kPaid].store(0);
        const uint32_t coinsBefore = CoinsOut();
        auto victim = StartVictim(scenario);
        ASSERT_TRUE(victim && victim->Started());
        DeviceInit();  // this process's lamp thread stands by; the events stay the victim's
        DebounceSet(0);
        if (scenario.Has("payout")) {
            ASSERT_GE(MsUntil([] { return qmxsim_output_get(kMotorOutput) == 1; }, Clock::now()), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));

        const uint32_t coinsAtKill = CoinsOut();
        const auto killed = Clock::now();
        victim->Kill(kKillAtOnce);
        ++killsDone;
        eventMade = !eventMade;
        qmxsim_switch_set(kEventSwitch, eventMade);
        const uint8_t expected = eventMade ? 1 : 0;
        if (scenario.Has("device")) {
            double lamps = MsUntil([this] { return OwnLampThreadRuns(); }, killed);
            ASSERT_GE(lamps, 0) << "no lamp thread took over";
            lampsOn_.Add(lamps);
            double seen = MsUntil([&] { return ReadSwitch(kEventSwitch) == expected; }, killed);
            ASSERT_GE(seen, 0) << "the change made at the kill was never seen";
            eventSeen_.Add(seen);
        }
        double motorOffMs = 0;
        if (scenario.Has("payout")) {
            motorOffMs = MsUntil([] { return qmxsim_output_get(kMotorOutput) == 0; }, killed);
            ASSERT_GE(motorOffMs, 0) << "the motor kept running";
            motorOff_.Add(motorOffMs);
        }
        EXPECT_EQ(victim->Wait(), 128 + kKillAtOnce);

        if (scenario.Has("device")) {
            uint32_t lamps = 0;
            qmxsim_outputs_read(&lamps);
            EXPECT_GE(MsUntil(
                          [&] {
                              uint32_t now = 0;
                              qmxsim_outputs_read(&now);
                              return ((now ^ lamps) & kLampMask) != 0;
                          },
                          Clock::now()),
                      0)
                << "flashing stopped";
            eventMade = !eventMade;
            qmxsim_switch_set(kEventSwitch, eventMade);
            EXPECT_GE(MsUntil([&] { return ReadSwitch(kEventSwitch) == (eventMade ? 1 : 0); }, Clock::now()), 0)
                << "events no longer flow";
            qmxsim_device_state device{};
            qmxsim_device_state_get(&device);
            EXPECT_EQ(device.receiver_pid, CurrentProcessId());
        }
        EXPECT_TRUE(BoardAgreesWithImage());
        if (scenario.Has("payout")) {
            // A coin on its way when the motor stopped still leaves.
            std::this_thread::sleep_for(300ms);
            // The hopper pays a coin per 100 ms: only a machine that kept this
            // process from seeing the motor stop for that long sees more.
            const auto whileSeeing = static_cast<uint32_t>(motorOffMs / 100);
            EXPECT_LE(CoinsOut() - coinsAtKill, 1u + whileSeeing)
                << "coins left after the kill beyond the one on its way";
            const uint32_t out = CoinsOut() - coinsBefore;
            const uint64_t paid = (*counters_)[kPaid].load();
            const uint64_t unseen = CoinsCountedUnseen((*counters_)[kPaidAsOfNs].load(), SteadyNs(killed));
            EXPECT_GE(out + unseen, paid) << out << " coins left, " << paid << " counted";
            // This kill's coin on its way, and the last kill's: a coin the
            // motor had pushed part of the way leaves when the next payout
            // starts the motor, maybe too soon after the start to be counted.
            if (kPayoutCountsEveryCoinUnderLoad) {
                EXPECT_LE(out, paid + unseen + 2)
                    << out << " coins left, " << paid << " counted, " << unseen << " counted and not yet seen";
            }
            coins.out += out;
            coins.paid += paid;
            coins.unseen += unseen;
        }
        if (scenario.Has("meter")) {
            meterUnits += kMeterUnitsPerKill;
            // This process's lamp thread finds the meter thread lost and
            // carries its work on: the pulse in flight, then the rest.
            EXPECT_GE(MsUntil([this] { return State().meterThreadRunning.load() == 0; }, Clock::now()), 0)
                << "the units left pending were never pulsed";
            EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0) << "the coil is off";
            EXPECT_EQ(Meter().count, meterUnits);
            EXPECT_EQ(Meter().short_pulses, 0u);
        }
    }
    HandOver();
    if (scenario.Has("payout")) {
        if (kPayoutCountsEveryCoinUnderLoad) {
            EXPECT_LE(coins.out, coins.paid + coins.unseen + static_cast<uint64_t>(killsDone))
                << "more than one coin on its way at each kill";
        }
        std::printf("[ figures  ] %s: coins out %llu, counted %llu (+%llu not yet seen at kills)\n", scenario.name,
                    static_cast<unsigned long long>(coins.out), static_cast<unsigned long long>(coins.paid),
                    static_cast<unsigned long long>(coins.unseen));
    }
    if (scenario.Has("meter")) {
        EXPECT_EQ(Meter().count, meterUnits) << "every unit stepped the meter once";
        EXPECT_EQ(Meter().short_pulses, 0u) << "no pulse was cut short";
        EXPECT_EQ(State().meterPending[0].load(), 0u);
        EXPECT_EQ(qmxsim_output_get(kMeterOutput), 0) << "the coil is off";
    }
    std::printf("[ figures  ] %s, %d kills: motor off %s; lamp thread on %s; event seen %s\n", scenario.name, killsDone,
                motorOff_.Text().c_str(), lampsOn_.Text().c_str(), eventSeen_.Text().c_str());
}

const std::string kMeterRole = "meter:" + std::to_string(kMeterUnitsPerKill);

INSTANTIATE_TEST_SUITE_P(
    Scenarios, KillTest,
    ::testing::Values(Scenario{"payout", {"device", "payout"}}, Scenario{"meter", {kMeterRole}},
                      Scenario{"lampsAndEvents", {"device"}}, Scenario{"hammer", {"device", "hammer"}},
                      Scenario{"everything", {"device", "payout", kMeterRole, "hammer"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorn::test
