// Start-up: loading the library in a new process and its first DeviceInit,
// each probe process under names and a board of its own.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_board.h"
#include "bench/groups.h"
#include "bench/processes.h"
#include "bench/results.h"

namespace vorn::bench {

namespace {

// The five numbers a probe process writes, in the order it writes them. The request count is a
// double too, so that one scan format reads them all.
struct Probe {
    double attachNs, floorNs, initNs, requests, replayNs;
};

// Runs one probe in a folder of its own and fills in its numbers. It is true only if all five were
// read and the process exited with 0.
bool RunProbe(const std::string& prefix, Probe& probe) {
    const std::string folder = WorkFolder(prefix);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = false;
    {
        MeasuringProcess process({VORN_BENCH_STARTUP_PROBE, VORN_BENCH_LIBRARY, folder},
                                 {"VORN_TEST_NAME_PREFIX=" + prefix, "QMXSIM_BOARD=" + BoardName(prefix),
                                  "QMXSIM_SRAM_FILE=" + folder + "/board.sram"});
        for (const std::string& line : process.ReadResultLines()) {
            ok = std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf", &probe.attachNs, &probe.floorNs, &probe.initNs,
                             &probe.requests, &probe.replayNs) == 5;
        }
        // Wait stands first so that it runs even when the line could not be read.
        ok = process.Wait() == 0 && ok;
    }
    // The inner block has ended, so the process is gone before its folder and names are removed.
    std::filesystem::remove_all(folder, error);
    SweepLeftovers(prefix);
    return ok;
}

}  // namespace

int RunStartup(const GroupOptions& options) {
    const int probes = options.quick ? 3 : 15;
    std::vector<double> attach, floor, init, initFloor;
    double requests = 0;
    for (int i = 0; i < probes; ++i) {
        Probe probe{};
        if (!RunProbe(options.prefix + "p" + std::to_string(i) + "_", probe)) return 1;
        attach.push_back(probe.attachNs);
        floor.push_back(probe.floorNs);
        init.push_back(probe.initNs);
        initFloor.push_back(probe.replayNs);
        requests = probe.requests;
    }
    Summary a = Summarize(attach), f = Summarize(floor), d = Summarize(init), r = Summarize(initFloor);
    EmitRow({"Attach: loading the library in a new process, median", FormatDuration(a.median),
             "4 shared-memory objects made and mapped " + FormatDuration(f.median), FormatRatio(a.median / f.median),
             "-", ""});
    EmitRow({"DeviceInit, first on the machine, median", FormatDuration(d.median),
             "its " + FormatFixed(requests, 0) + " driver requests sent again " + FormatDuration(r.median),
             FormatRatio(d.median / r.median), "-", ""});
    return 0;
}

}  // namespace vorn::bench
