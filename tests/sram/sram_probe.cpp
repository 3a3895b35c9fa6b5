// A second process for the SRAM tests:
//   sram_probe PREFIX select-and-stay BLOCK
//     selects BLOCK and stays until SIGTERM;
//   sram_probe PREFIX write-read-loop BLOCK
//     selects BLOCK, then writes a changing pattern at address 0, followed by
//     the round number (u32 at 16), and reads it back until SIGTERM; prints
//     whether any read-back differed.
// It attaches the library core under PREFIX, on the driver library found by
// name (the simulated board when linked with it), or on a silent stand-in.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/library.h"
#include "libvorn.h"
#include "tests/support/probe.h"

namespace {

[[maybe_unused]] int32_t VORN_CDECL SilentDriver(uint32_t, uint32_t, void*) { return 0; }

void Say(const std::string& line) { vorn::test::Say(line.c_str()); }

bool TerminateRequested() {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGTERM) == 1;
}

void WriteReadLoop() {
    unsigned rounds = 0, altered = 0;
    Say("running");
    while (!TerminateRequested()) {
        uint8_t out[20], in[20] = {};
        for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(rounds * 7 + i);
        std::memcpy(out + 16, &rounds, 4);
        MemWrite(out, 0, sizeof out);
        MemRead(in, 0, sizeof in);
        if (std::memcmp(in, out, sizeof in) != 0) ++altered;
        ++rounds;
    }
    Say(altered ? "altered " + std::to_string(altered) + " of " + std::to_string(rounds)
                : "unaltered after " + std::to_string(rounds));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    std::string command = argv[2];
    vorn::test::ListenForLeave();
    vorn::frame::AttachOptions options;
    options.namePrefix = argv[1];
#ifndef VORN_SRAM_PROBE_ON_BOARD
    options.entryOverride = SilentDriver;
#endif
    if (!vorn::LibraryAttach(options)) return 3;
    MemBlockSet(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));
    if (command == "select-and-stay") {
        Say("ready");
        vorn::test::WaitUntilAskedToLeave();
    } else if (command == "write-read-loop") {
        WriteReadLoop();
    } else {
        return 2;
    }
    vorn::LibraryDetach(false);
    return 0;
}
