// A host process for the crash tests, killed at a random moment:
//   crash_probe COUNTERS ROLE...
// It attaches the library core (machine-wide names from VORN_TEST_NAME_PREFIX,
// the simulated board's driver library by name), takes the roles in the order
// given, says "ready" and stays until it is killed (or asked to leave):
//   device        DeviceInit: the first on the machine opens the device,
//                 receives the driver's events and runs the lamp thread
//   payout[:H]    pays out of hopper H (0) without end, the coins counted
//                 kept in the shared counter kPaid as they are counted
//   meter:N       MeterAdd(0, N): the meter thread, if none runs, is its own
//   hammer        two threads calling output and switch functions without pause
//   calls:SEED    a thread making random valid calls, now and then adding a
//                 meter unit (kMeterIntent says how many an unfinished call adds)
//   lock          takes the state lock and holds it until asked to leave
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "library/library.h"
#include "libvorn.h"
#include "tests/crash/crash_layout.h"
#include "tests/support/payout_configs.h"
#include "tests/support/probe.h"
#include "tests/support/shared_counters.h"

namespace {

using namespace vorn::test::crash;

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

uint64_t SteadyNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// Keeps the library's count of this process's coins in the shared file, with
// the moment it was asked for, and starts the next payout when one ends. About
// a millisecond behind while it is scheduled: a coin is counted as it leaves
// the sensor, and the next reaches the sensor 80 ms later, so a coin counted
// and not yet kept here is never seen together with one on its way, unless
// this thread was held up for longer (CoinsCountedUnseen).
[[noreturn]] void PayForever(vorn::test::SharedCounters& counters, uint16_t device) {
    uint64_t earlier = 0;
    for (;;) {
        PayoutStatusRecord status{};
        const uint64_t asOf = SteadyNs();
        uint8_t running = PayoutStatus(device, &status);
        counters[kPaid].store(earlier + status.paid);
        counters[kPaidAsOfNs].store(asOf);
        if (!running) {
            earlier += status.paid;
            Payout(device, 60000);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

[[noreturn]] void Hammer(unsigned seed) {
    for (uint32_t i = seed;; ++i) {
        dio_writebyte(kHammerDioPort, static_cast<unsigned char>(i));
        ReadSwitch(1 + static_cast<int32_t>(i % 32));
        OutputOn(kHammerOutput);
        OutputOff(kHammerOutput);
        SwitchCloses(static_cast<int32_t>(i % 32));
    }
}

void AddMeterUnits(vorn::test::SharedCounters& counters, uint32_t units) {
    counters[kMeterIntent].store(units);
    MeterAdd(0, units);
    counters[kMeterUnits].fetch_add(units);
    counters[kMeterIntent].store(0);
}

// Calls a game makes, in random order and at random pace; a meter unit about
// every few seconds, so the meter (six steps a second) keeps up with eight.
[[noreturn]] void CallAtRandom(vorn::test::SharedCounters& counters, unsigned seed) {
    std::mt19937 random(seed);
    auto below = [&](uint32_t n) { return static_cast<int32_t>(random() % n); };
    for (;;) {
        switch (below(8)) {
            case 0: ReadSwitch(1 + below(32)); break;
            case 1: SwitchCloses(below(32)); break;
            case 2: OutputOn(kSoakFirstFreeOutput + below(kSoakFreeOutputs)); break;
            case 3: OutputOff(kSoakFirstFreeOutput + below(kSoakFreeOutputs)); break;
            case 4: LampFlash(kFirstLampOutput + below(kLampOutputs), below(kLampOutputs)); break;
            case 5: dio_writebyte(kHammerDioPort, static_cast<unsigned char>(random())); break;
            case 6:
                if (below(200) == 0) DeviceInit();
                break;
            default:
                if (below(500) == 0) AddMeterUnits(counters, 1 + below(2));
                break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(below(20000)));
    }
}

void StartPayouts(vorn::test::SharedCounters& counters, uint16_t device) {
    const bool soak = device > 0;
    const PayoutConfig config = vorn::test::HopperPayout(static_cast<uint16_t>(soak ? SoakMotor(device) : kMotorOutput),
                                                         static_cast<uint16_t>(soak ? SoakSensor(device) : kSensorSwitch));
    PayoutDeviceSet(device, &config);
    std::thread(PayForever, std::ref(counters), device).detach();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    vorn::test::ListenForLeave();
    const std::string prefix = EnvOr("VORN_TEST_NAME_PREFIX", "");
    vorn::frame::AttachOptions options;
    options.namePrefix = prefix.c_str();
    options.driverLibrary = vorn::frame::kDriverLibraryName;
    if (!vorn::LibraryAttach(options)) return 3;
    vorn::frame::SilenceConsole();  // standard output is for the test
    vorn::test::SharedCounters counters(argv[1]);
    if (!counters.Mapped()) return 4;
    bool holdsLock = false;
    for (int i = 2; i < argc; ++i) {
        const std::string role = argv[i];
        if (role == "device") {
            DeviceInit();
        } else if (role.rfind("payout", 0) == 0) {
            const char* device = role.size() > 7 ? role.c_str() + 7 : "0";
            StartPayouts(counters, static_cast<uint16_t>(std::strtoul(device, nullptr, 10)));
        } else if (role.rfind("meter:", 0) == 0) {
            auto units = static_cast<uint32_t>(std::strtoul(role.c_str() + 6, nullptr, 10));
            AddMeterUnits(counters, units);
        } else if (role.rfind("calls:", 0) == 0) {
            auto seed = static_cast<unsigned>(std::strtoul(role.c_str() + 6, nullptr, 10));
            std::thread(CallAtRandom, std::ref(counters), seed).detach();
        } else if (role == "lock") {
            vorn::frame::AcquireStateLock();
            holdsLock = true;
        } else if (role == "hammer") {
            std::thread(Hammer, 0u).detach();
            std::thread(Hammer, 7u).detach();
        } else {
            return 2;
        }
    }
    vorn::test::Say("ready");
    vorn::test::WaitUntilAskedToLeave();
    if (holdsLock) vorn::frame::ReleaseStateLock();
    vorn::LibraryDetach(true);
    std::_Exit(0);  // the detached threads are still calling in
}
