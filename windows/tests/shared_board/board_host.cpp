// A game's side of the shared-board test, built for the other architecture
// than the test: it loads the library (machine-wide names from
// VORN_TEST_NAME_PREFIX, the board from its QMXSIM_ environment), starts the
// device, switches a lamp on, waits for a switch, adds to a meter and writes
// the SRAM, saying each step on one line; then it stays until asked to leave.
#include <chrono>
#include <cstdio>
#include <thread>

#include "libvorn.h"
#include "tests/support/probe.h"
#include "windows/tests/shared_board/shared_board.h"

namespace {

using namespace vorn::test::shared_board;

bool AwaitSwitch() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadSwitch(kSwitch) != 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main() {
    vorn::test::ListenForLeave();
    std::printf("init %d\n", DeviceInit());
    std::fflush(stdout);
    LampOn(kLamp);
    vorn::test::Say("lamp on");
    vorn::test::Say(AwaitSwitch() ? "switch seen" : "switch not seen");
    const MeterEntry entry{kMeterOutput, 1};
    MeterSet(kMeter, &entry);
    MeterAdd(kMeter, kMeterUnits);
    vorn::test::Say("meter added");
    MemBlockSet(1u << kSramBank);
    std::printf("sram written %d\n", MemWrite(kSramText, kSramAddress, sizeof kSramText));
    std::fflush(stdout);
    vorn::test::WaitUntilAskedToLeave();
    return 0;
}
