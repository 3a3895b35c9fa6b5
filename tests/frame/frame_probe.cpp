// The frame's probe group, in core_probe:
//   core_probe frame PREFIX COMMAND [VALUE]
// It attaches the library core under PREFIX and does one thing.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/owners.h"
#include "frame/state_lock.h"
#include "tests/support/core_probe.h"
#include "tests/support/probe.h"

namespace {

using vorn::test::Say;
using vorn::test::WaitUntilAskedToLeave;

// Exit status tells the failures apart: 2 for a missing or unknown command, 3 when the core cannot
// be attached, 0 once a command has run.
int FrameProbe(int argc, char** argv) {
    if (argc < 3) return 2;
    if (!vorn::test::AttachCore(argv[1], vorn::test::SilentDriver)) return 3;
    std::string command = argv[2];
    auto& state = vorn::frame::State();
    // Base 0 lets VALUE be decimal or 0x-prefixed hex: "0x10" gives 16, "010" is octal and gives
    // 8. Left out, it is 0.
    uint32_t value = argc > 3 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : 0;

    if (command == "set-invert") {
        state.outputInvertMask.store(value);
        Say("done");
    } else if (command == "print-invert") {
        std::printf("%u\n", state.outputInvertMask.load());
    } else if (command == "set-invert-and-stay") {
        state.outputInvertMask.store(value);
        // Said only after the store, so whoever reads "ready" can count on the mask being set.
        Say("ready");
        WaitUntilAskedToLeave();
    } else if (command == "hold-state-lock") {
        vorn::frame::AcquireStateLock();
        Say("held");
        WaitUntilAskedToLeave();
    } else if (command == "hold-seat") {
        vorn::frame::TryTakeSeat(value);
        Say("held");
        WaitUntilAskedToLeave();
        vorn::frame::LeaveSeat(value);
    } else if (command == "try-seat" || command == "try-seat-and-stay") {
        // Indexed by the numeric value of Take, so the order of these words must follow that enum:
        // 1 prints "free".
        static const char* const kTakes[] = {"busy", "free", "dead"};
        vorn::platform::Take take = vorn::frame::TryTakeSeat(value);
        Say(kTakes[static_cast<int>(take)]);
        vorn::frame::LeaveSeat(value);
        // The seat has been left by now; only the process lives on.
        if (command == "try-seat-and-stay") WaitUntilAskedToLeave();
    } else if (command == "try-state-lock") {
        bool got = vorn::frame::TryAcquireStateLock();
        Say(got ? "free" : "busy");
        if (got) vorn::frame::ReleaseStateLock();
    } else if (command == "take-state-lock") {
        // Waits for the lock, unlike try-state-lock; the guard releases it at the end of this
        // branch, before the detach below.
        vorn::frame::StateLockGuard hold;
        Say("taken");
    } else {
        return 2;
    }
    vorn::LibraryDetach(false);
    return 0;
}

const vorn::test::ProbeGroupRegistration frameGroup{"frame", FrameProbe};

}  // namespace
