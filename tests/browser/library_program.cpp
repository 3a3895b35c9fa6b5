// A program on the library, for the browser tests. It starts the device, says
// "ready on board NAME", then:
//   watch N      says "made N" once ReadSwitch(N) sees switch N made and
//                "open N" once it sees it open again, and leaves;
//   flash N G    flashes output N on generator G until SIGINT or SIGTERM.
// It closes the device before it leaves. Exit 0; 1 if the device does not
// start, 2 for a bad command line, 3 if the switch does not come in a minute.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "libvorn.h"
#include "sim/qmxsim.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void AskToStop(int) { g_stop = 1; }

void Say(const char* format, int value) {
    std::printf(format, value);
    std::fflush(stdout);
}

bool AwaitLevel(int32_t code, bool made, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        if ((ReadSwitch(code) != 0) == made) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int Watch(int n) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    if (!AwaitLevel(n, true, deadline)) return 3;
    Say("made %d\n", n);
    if (!AwaitLevel(n, false, deadline)) return 3;
    Say("open %d\n", n);
    return 0;
}

int Flash(int n, int generator) {
    LampFlash(n, generator);
    while (!g_stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool watch = argc == 3 && std::strcmp(argv[1], "watch") == 0;
    bool flash = argc == 4 && std::strcmp(argv[1], "flash") == 0;
    int n = argc >= 3 ? std::atoi(argv[2]) : 0;
    int generator = flash ? std::atoi(argv[3]) : 0;
    if ((!watch && !flash) || n < 1 || n > 32 || generator < 0 || generator > 4) {
        std::fputs("usage: library_program watch N | flash N G\n", stderr);
        return 2;
    }
    std::signal(SIGINT, AskToStop);
    std::signal(SIGTERM, AskToStop);
    // The simulated board, linked before the library loads its driver.
    char board[80] = {};
    qmxsim_board_name(board, sizeof board);
    if (DeviceInit() != 0) return 1;
    std::printf("ready on board %s\n", board);
    std::fflush(stdout);
    int status = watch ? Watch(n) : Flash(n, generator);
    DeviceDeinit();
    return status;
}
