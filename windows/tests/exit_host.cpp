// Loads the exit probe DLL, sets the board working through it, then leaves
// main: the system ends the library's threads before the DLL's detach, which
// must still finish (nothing may wait for an ended thread) and leave no
// output on.
//   exit_host DLL lamps             the lamp thread ticking
//   exit_host DLL meter-and-payout  a meter pulsing (output 6) and hopper 0
//                                   running (motor output 7)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libvorn.h"

namespace {

HMODULE dll;

template <typename Function>
Function* Export(const char* name) {
    auto* function = reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    if (!function) {
        std::printf("no export %s\n", name);
        std::exit(4);
    }
    return function;
}

void StartLamps() { Export<void()>("StartOutputsForExitTest")(); }

void StartMeterAndPayout() {
    Export<decltype(DeviceInit)>("DeviceInit")();
    const MeterEntry meter{6, 1};
    const MeterEntry* meters[] = {&meter};
    Export<decltype(MeterInit)>("MeterInit")(meters, 1);
    Export<decltype(MeterAdd)>("MeterAdd")(0, 100);
    PayoutConfig hopper{};
    hopper.motorOutput = 7;
    hopper.exitSwitch = 3;
    hopper.cycleTime = 600'000;
    hopper.emptyTimeout = 600'000;
    hopper.minLevelTime = 1;
    hopper.maxMadeTime = 600'000;
    Export<decltype(PayoutDeviceSet)>("PayoutDeviceSet")(0, &hopper);
    Export<decltype(Payout)>("Payout")(0, 5);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    dll = LoadLibraryA(argv[1]);
    if (!dll) return 3;
    if (std::strcmp(argv[2], "lamps") == 0) {
        StartLamps();
    } else if (std::strcmp(argv[2], "meter-and-payout") == 0) {
        StartMeterAndPayout();
    } else {
        return 2;
    }
    Sleep(150);
    if (std::strcmp(argv[2], "meter-and-payout") == 0) {
        std::printf("paying out %u\n", Export<decltype(PayoutInProgress)>("PayoutInProgress")(0));
    }
    std::printf("leaving\n");
    std::fflush(stdout);
    return 0;
}
