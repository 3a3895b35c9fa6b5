// The nine functions exported with C++ linkage, called as a C++ game built
// with Microsoft's compiler calls them: by the decorated names that the
// compiler makes from libvorn.h's declarations.
#include "host_runtime.h"
#include "libvorn.h"
#include "qmxsim.h"

namespace {

uint32_t BoardOutputs() {
    uint32_t word = 0;
    qmxsim_outputs_read(&word);
    return word;
}

constexpr int kTopSwitch = 32;  // dio_ port 0, bit 7

bool TopSwitchMade() { return ReadSwitch(kTopSwitch) == 1; }

}  // namespace

extern "C" void HostPortSession() {
    HostCheck(dio_writebyte(0, 0x5A) == 0 && BoardOutputs() == 0x5A000000u, "dio_writebyte sets outputs 25..32");
    HostCheck(dio_writeword(2, 0x1234) == 0 && BoardOutputs() == 0x5A001234u, "dio_writeword sets outputs 1..16");
    HostCheck(dio_setbit(1, 0x81) == 0 && BoardOutputs() == 0x5A811234u, "dio_setbit sets outputs 17 and 24");
    HostCheck(dio_clearbit(0, 0x0A) == 0 && BoardOutputs() == 0x50811234u, "dio_clearbit clears outputs 26 and 28");
    HostCheck(dio_writedword(0, 0) == 0 && BoardOutputs() == 0, "dio_writedword clears every output");
    HostCheck(lamp_flashing(2, 0, 0, 0) == 0 && lamp_flashing(0, 3, 0, 0) == 2,
              "lamp_flashing clears pattern 2 and refuses an unknown type");
    HostSay("ports written");
}

extern "C" void HostInputPortSession() {
    qmxsim_switch_set(kTopSwitch, 1);
    HostCheck(HostAwait([] { return TopSwitchMade() ? 1 : 0; }), "ReadSwitch sees switch 32 made");
    HostCheck(dio_readbyte(0) == 0x7F, "dio_readbyte sees switch 32 made");
    HostCheck(dio_readword(0) == 0x7FFF, "dio_readword sees switch 32 made");
    HostCheck(dio_readdword(0) == 0x7FFFFFFFul, "dio_readdword sees switch 32 made");
    qmxsim_switch_set(kTopSwitch, 0);
    HostSay("ports read");
}
