// Another process on the same meters, for the multi-process tests:
//   meter_probe PREFIX add-and-stay METER UNITS   adds, says "added", stays until SIGTERM
//   meter_probe PREFIX inc-and-wait METER N       N MeterInc, then waits for the meter thread to end
// It attaches the library core under PREFIX to the board its environment names
// and detaches as an exiting process does. Its meter thread's console lines
// come out on its standard output.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/library.h"
#include "libvorn.h"
#include "platform/platform.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

void StayUntilTerminated() {
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    int signal = 0;
    sigwait(&terminate, &signal);
}

void AwaitNoMeterThread() {
    for (int waited = 0; waited < 60000 && vorn::frame::State().meterThreadRunning.load(); waited += 5) {
        vorn::platform::SleepMs(5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    vorn::frame::AttachOptions options;
    options.namePrefix = argv[1];
    options.driverLibrary = "libQMXLIB.so";
    if (!vorn::LibraryAttach(options)) return 3;
    const std::string command = argv[2];
    const auto meter = static_cast<int32_t>(std::strtol(argv[3], nullptr, 0));
    const auto value = static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 0));

    if (command == "add-and-stay") {
        MeterAdd(meter, value);
        Say("added");
        StayUntilTerminated();
    } else if (command == "inc-and-wait") {
        for (uint32_t i = 0; i < value; ++i) {
            MeterInc(meter);
            vorn::platform::SleepMs(1);
        }
        AwaitNoMeterThread();
    } else {
        return 2;
    }
    vorn::LibraryDetach(true);
    Say("done");
    return 0;
}
