// The input tests' probe group, in core_probe:
//   core_probe inputs PREFIX [--sim] COMMAND [EVENT ...]
// It attaches the library core under PREFIX with a driver that prints every
// request ("req " and the request as text), or with --sim the simulated board's
// driver library found by name, and does one thing:
//   device-init              DeviceInit, then "result N"
//   device-init-and-stay     DeviceInit, "ready", stays until asked to leave
//   hold-state-lock          takes the state lock, "held"; when asked to leave lets it go, "released"
//   deliver-and-stay EVENTS  reports EVENTS ("25:1" = switch 25 made, "25:0" open) as
//                            this process's driver would, "delivered", stays until asked to leave
//   hammer-and-stay          a thread takes and lets go of the state lock without pause
//                            (switch reads, output writes), "hammering", until asked to leave
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "frame/state_lock.h"
#include "inputs/driver_events.h"
#include "libvorn.h"
#include "tests/inputs/request_text.h"
#include "tests/support/core_probe.h"
#include "tests/support/probe.h"

namespace {

using vorn::test::Say;
using vorn::test::WaitUntilAskedToLeave;

int32_t VORN_CDECL PrintingDriver(uint32_t code, uint32_t access, void* request) {
    std::printf("req %s\n", vorn::test::RequestText(code, access, request).c_str());
    return 0;
}

void DeliverEvent(const char* text) {
    int n = std::atoi(text);
    const char* colon = std::strchr(text, ':');
    bool made = colon && colon[1] == '1';
    auto index = static_cast<uint32_t>(n - 1);
    vorn::inputs::OnDriverEvent(EVENT_INPUT_CHANGE, vorn::driver::PortOfBit(index), vorn::driver::BitInPort(index),
                                made ? EVENT_LEVEL_LOW : 1);
}

int InputsProbe(int argc, char** argv) {
    if (argc < 3) return 2;
    int next = 2;
    DriverEntry driver = PrintingDriver;
    if (std::string(argv[next]) == "--sim") {
        driver = nullptr;
        ++next;
    }
    if (next >= argc) return 2;
    if (!vorn::test::AttachCore(argv[1], driver)) return 3;
    std::string command = argv[next++];

    if (command == "device-init") {
        std::printf("result %d\n", DeviceInit());
        std::fflush(stdout);
    } else if (command == "device-init-and-stay") {
        DeviceInit();
        Say("ready");
        WaitUntilAskedToLeave();
    } else if (command == "hold-state-lock") {
        vorn::frame::AcquireStateLock();
        Say("held");
        WaitUntilAskedToLeave();
        vorn::frame::ReleaseStateLock();
        Say("released");
    } else if (command == "deliver-and-stay") {
        for (int i = next; i < argc; ++i) DeliverEvent(argv[i]);
        Say("delivered");
        WaitUntilAskedToLeave();
    } else if (command == "hammer-and-stay") {
        std::atomic<bool> asked{false};
        std::thread hammer([&asked] {
            for (uint8_t value = 0; !asked.load(std::memory_order_relaxed); ++value) {
                ReadSwitch(1);
                ReadSwitch(0x4000 | 2);
                dio_writebyte(3, value);
            }
        });
        Say("hammering");
        WaitUntilAskedToLeave();
        asked = true;
        hammer.join();
    } else {
        return 2;
    }
    // As at any process's exit: the driver's thread may still be delivering.
    vorn::LibraryDetach(true);
    return 0;
}

const vorn::test::ProbeGroupRegistration inputsGroup{"inputs", InputsProbe};

}  // namespace
