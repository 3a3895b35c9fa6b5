// A program on the library that waits for a switch: starts the device, says
// "ready", then "made N" once ReadSwitch(N) sees the switch made and "open N"
// once it sees it open again, and leaves (exit 0; 1 if the device does not
// start, 3 if the switch does not come within a minute).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "libvorn.h"

namespace {

bool AwaitLevel(int32_t code, bool made, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        if ((ReadSwitch(code) != 0) == made) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    int n = argc == 2 ? std::atoi(argv[1]) : 0;
    if (n < 1 || n > 32) {
        std::fputs("usage: switch_watcher N (1..32)\n", stderr);
        return 2;
    }
    if (DeviceInit() != 0) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 3;
    if (AwaitLevel(n, true, deadline)) {
        std::printf("made %d\n", n);
        std::fflush(stdout);
        if (AwaitLevel(n, false, deadline)) {
            std::printf("open %d\n", n);
            status = 0;
        }
    }
    std::fflush(stdout);
    DeviceDeinit();
    return status;
}
