// The meters' probe group, in host_probe: another process on the same meters. It loads the
// shared library (machine-wide names from VORN_TEST_NAME_PREFIX, the board from
// its QMXSIM_ environment), adds, says "added", and stays until asked to leave; then
// it exits like any host process, and the library's unload does the rest.
//   host_probe meter add METER UNITS   one MeterAdd
//   host_probe meter inc METER N       N MeterInc, a millisecond apart
// Its meter thread's console lines come out on its standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "libvorn.h"
#include "tests/support/probe.h"

namespace {

int MeterProbe(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string command = argv[1];
    const auto meter = static_cast<int32_t>(std::strtol(argv[2], nullptr, 0));
    const auto value = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
    if (command == "add") {
        MeterAdd(meter, value);
    } else if (command == "inc") {
        for (uint32_t i = 0; i < value; ++i) {
            MeterInc(meter);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        return 2;
    }
    std::printf("added\n");
    std::fflush(stdout);
    vorn::test::WaitUntilAskedToLeave();
    return 0;
}

const vorn::test::ProbeGroupRegistration meterGroup{"meter", MeterProbe};

}  // namespace
