// The probe programs' one entry: `PROBE GROUP ARG...` runs the group of
// commands that a test folder registered (probe.h), after which the probe
// listens for the request to leave from its first instruction on.
#include <cstdio>
#include <string>

#include "tests/support/probe.h"

int main(int argc, char** argv) {
    vorn::test::ListenForLeave();  // before any thread starts: they inherit it
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s GROUP ARG...\n", argv[0]);
        return 2;
    }
    const vorn::test::ProbeGroup* group = vorn::test::FindProbeGroup(argv[1]);
    if (!group) {
        std::fprintf(stderr, "%s: no probe group %s\n", argv[0], argv[1]);
        return 2;
    }
    return group->run(argc - 1, argv + 1);
}
