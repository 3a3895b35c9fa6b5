// The lamp thread's probe group, in core_probe:
//   core_probe lamp PREFIX start|start-and-stay
// It attaches the library core under PREFIX, starts the outputs as device
// start-up does, and prints "thread=<lampThreadId> own=<0|1>" (own: that id
// is a thread of this process). With start-and-stay it then waits until asked to leave.
// Before it detaches, as at process exit, it prints "requests=<n>": the driver
// requests this process sent.
#include <atomic>
#include <cstdio>
#include <string>

#include "frame/state_lock.h"
#include "outputs/output_modes.h"
#include "outputs/output_startup.h"
#include "tests/support/core_probe.h"
#include "tests/support/probe.h"
#include "tests/support/test_environment.h"

namespace {

std::atomic<int> requests{0};

int32_t VORN_CDECL CountingDriver(uint32_t, uint32_t, void*) {
    ++requests;
    return 0;
}

int LampProbe(int argc, char** argv) {
    if (argc < 3) return 2;
    if (!vorn::test::AttachCore(argv[1], CountingDriver)) return 3;
    std::string command = argv[2];
    if (command != "start" && command != "start-and-stay") return 2;
    {
        vorn::frame::StateLockGuard hold;
        vorn::outputs::StartOutputs();
    }
    uint32_t id = vorn::frame::State().lampThreadId.load();
    std::printf("thread=%u own=%d\n", id, vorn::test::IsThreadOfThisProcess(id) ? 1 : 0);
    std::fflush(stdout);
    if (command == "start-and-stay") {
        vorn::test::WaitUntilAskedToLeave();
    }
    std::printf("requests=%d\n", requests.load());
    std::fflush(stdout);
    vorn::LibraryDetach(true);
    return 0;
}

const vorn::test::ProbeGroupRegistration lampGroup{"lamp", LampProbe};

}  // namespace
