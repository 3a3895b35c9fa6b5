// A host process for the crash tests, killed at a random moment:
//   crash_probe COUNTERS ROLE...
// It attaches the library core (machine-wide names from VORN_TEST_NAME_PREFIX,
// the simulated board's driver library by name), takes the roles in the order
// given, says "ready" and stays until it is killed (or asked to leave):
//   device        DeviceInit: the first on the machine opens the device,
//                 receives the driver's events and runs the lamp thread
//   payout        pays out of hopper 0 without end, the coins counted kept
//                 in the shared counter kPaid as they are counted
//   meter:N       MeterAdd(0, N): the meter thread, if none runs, is its own
//   hammer        two threads calling output and switch functions without pause
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "frame/logging.h"
#include "library/library.h"
#include "libvorn.h"
#include "tests/crash/crash_layout.h"
#include "tests/support/probe.h"
#include "tests/support/shared_counters.h"

namespace {

using namespace vorn::test::crash;

std::string EnvOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// Keeps the library's count of this process's coins in the shared file, and
// starts the next payout when one ends. A millisecond behind at most: a coin
// is counted as it leaves the sensor, and the next reaches the sensor 80 ms
// later, so a coin counted and not yet kept here is never seen together with
// one on its way.
[[noreturn]] void PayForever(vorn::test::SharedCounters& counters) {
    uint64_t earlier = 0;
    for (;;) {
        PayoutStatusRecord status{};
        uint8_t running = PayoutStatus(0, &status);
        counters[kPaid].store(earlier + status.paid);
        if (!running) {
            earlier += status.paid;
            Payout(0, 60000);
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

void StartPayouts(vorn::test::SharedCounters& counters) {
    PayoutConfig config{};
    config.motorOutput = kMotorOutput;
    config.exitSwitch = kSensorSwitch;
    config.cycleTime = 600'000;
    config.emptyTimeout = 600'000;
    config.minLevelTime = 5;
    config.maxMadeTime = 500;
    PayoutDeviceSet(0, &config);
    std::thread(PayForever, std::ref(counters)).detach();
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
    for (int i = 2; i < argc; ++i) {
        const std::string role = argv[i];
        if (role == "device") {
            DeviceInit();
        } else if (role == "payout") {
            StartPayouts(counters);
        } else if (role.rfind("meter:", 0) == 0) {
            auto units = static_cast<uint32_t>(std::strtoul(role.c_str() + 6, nullptr, 10));
            MeterAdd(0, units);
            counters[kMeterUnits].fetch_add(units);
        } else if (role == "hammer") {
            std::thread(Hammer, 0u).detach();
            std::thread(Hammer, 7u).detach();
        } else {
            return 2;
        }
    }
    vorn::test::Say("ready");
    vorn::test::WaitUntilAskedToLeave();
    vorn::LibraryDetach(true);
    std::_Exit(0);  // the detached threads are still calling in
}
