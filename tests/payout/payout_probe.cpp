// The payout probe group, in host_probe: a process that pays out of a hopper of
// the simulated board:
//   host_probe payout MOTOR_OUTPUT EXIT_SWITCH COUNT [report]
// It loads the library like any host; it prints "paying" once the board has
// the motor on and ends normally when asked to leave, which runs the library's
// unload, also mid-payout. With "report" it prints "paid P result R" once the
// payout has ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "libvorn.h"
#include "sim/qmxsim.h"
#include "tests/support/payout_configs.h"
#include "tests/support/probe.h"
#include "tests/support/wait_until.h"

namespace {

int PayoutProbe(int argc, char** argv) {
    if (argc < 4) return 2;
    if (DeviceInit() != 0) return 3;
    const PayoutConfig config = vorn::test::HopperPayout(static_cast<uint16_t>(std::atoi(argv[1])),
                                                         static_cast<uint16_t>(std::atoi(argv[2])));
    PayoutDeviceSet(0, &config);
    Payout(0, static_cast<uint16_t>(std::atoi(argv[3])));
    const bool motorOn = vorn::test::WaitUntil([&] { return qmxsim_output_get(config.motorOutput) == 1; });
    std::printf("%s\n", motorOn && PayoutInProgress(0) ? "paying" : "not paying");
    std::fflush(stdout);
    if (argc > 4 && std::strcmp(argv[4], "report") == 0) {
        vorn::test::WaitUntil([] { return PayoutInProgress(0) == 0; }, std::chrono::minutes(2));
        PayoutStatusRecord status{};
        PayoutStatus(0, &status);
        std::printf("paid %u result %d\n", static_cast<unsigned>(status.paid), static_cast<int>(status.result));
        std::fflush(stdout);
    }
    vorn::test::WaitUntilAskedToLeave();
    return 0;
}

const vorn::test::ProbeGroupRegistration payoutGroup{"payout", PayoutProbe};

}  // namespace
