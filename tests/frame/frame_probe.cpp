// A second process for the frame's multi-process tests:
//   frame_probe PREFIX COMMAND [VALUE]
// It attaches the library core under PREFIX and does one thing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "library/library.h"
#include "frame/state_lock.h"
#include "tests/support/probe.h"

namespace {

using vorn::test::Say;
using vorn::test::WaitUntilAskedToLeave;

int32_t VORN_CDECL SilentDriver(uint32_t, uint32_t, void*) { return 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    vorn::test::ListenForLeave();
    vorn::frame::AttachOptions options;
    options.namePrefix = argv[1];
    options.entryOverride = SilentDriver;
    if (!vorn::LibraryAttach(options)) return 3;
    std::string command = argv[2];
    auto& state = vorn::frame::State();
    uint32_t value = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : 0;

    if (command == "set-invert") {
        state.outputInvertMask.store(value);
        Say("done");
    } else if (command == "print-invert") {
        std::printf("%u\n", state.outputInvertMask.load());
    } else if (command == "set-invert-and-stay") {
        state.outputInvertMask.store(value);
        Say("ready");
        WaitUntilAskedToLeave();
    } else if (command == "hold-state-lock") {
        vorn::frame::AcquireStateLock();
        Say("held");
        WaitUntilAskedToLeave();
    } else if (command == "try-state-lock") {
        bool got = vorn::frame::TryAcquireStateLock();
        Say(got ? "free" : "busy");
        if (got) vorn::frame::ReleaseStateLock();
    } else if (command == "take-state-lock") {
        vorn::frame::StateLockGuard hold;
        Say("taken");
    } else {
        return 2;
    }
    vorn::LibraryDetach(false);
    return 0;
}
