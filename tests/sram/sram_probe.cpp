// The SRAM tests' probe groups, in core_probe: "sram" on a silent stand-in
// driver, "sram-board" on the driver library found by name (the simulated board).
//   core_probe sram PREFIX select-and-stay BLOCK
//     selects BLOCK and stays until asked to leave;
//   core_probe sram-board PREFIX write-read-loop BLOCK
//     selects BLOCK, then writes a changing pattern at address 0, followed by
//     the round number (u32 at 16), and reads it back until asked to leave; prints
//     whether any read-back differed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libvorn.h"
#include "tests/support/core_probe.h"
#include "tests/support/probe.h"

namespace {

void Say(const std::string& line) { vorn::test::Say(line.c_str()); }

void WriteReadLoop() {
    unsigned rounds = 0, altered = 0;
    Say("running");
    while (!vorn::test::AskedToLeave()) {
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

int SramProbe(int argc, char** argv, DriverEntry driver) {
    if (argc < 4) return 2;
    std::string command = argv[2];
    if (!vorn::test::AttachCore(argv[1], driver)) return 3;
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

const vorn::test::ProbeGroupRegistration sramGroup{
    "sram", [](int argc, char** argv) { return SramProbe(argc, argv, vorn::test::SilentDriver); }};
const vorn::test::ProbeGroupRegistration sramBoardGroup{
    "sram-board", [](int argc, char** argv) { return SramProbe(argc, argv, nullptr); }};

}  // namespace
