// vorn-lamp-bench: the lamp thread's tick and the blink generators' periods on
// Windows, from the simulated board's output history, printed as a table like
// vorn-bench's (bench/README.md, figure 4). scripts/bench --windows runs it
// under wine, beside LibVorn.dll and the simulated board's QMXLIB.dll.
//
//   vorn-lamp-bench [--quick]   (2,000 ticks instead of 10,000)
#include <io.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/lamp_flips.h"
#include "bench/table.h"
#include "libvorn.h"
#include "sim/qmxsim.h"

namespace {

using namespace vorn::bench;

constexpr double kWithin = 0.01;

#if defined(_WIN64)
constexpr const char* kArchitecture = "x86-64";
#else
constexpr const char* kArchitecture = "i686";
#endif

// A board of this process's own, with its SRAM file in the temporary folder.
std::string UseOwnBoard() {
    const std::string name = "vorn-lamp-bench-" + std::to_string(GetCurrentProcessId());
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string sram = std::string(temp) + name + ".sram";
    _putenv_s("QMXSIM_BOARD", name.c_str());
    _putenv_s("QMXSIM_SRAM_FILE", sram.c_str());
    return sram;
}

std::vector<std::pair<std::string, Row>> Rows(const GeneratorFlips& run) {
    std::vector<std::pair<std::string, Row>> rows;
    const TickFit fit = FitTick(run.flips[0]);
    const double offBy = std::fabs(fit.meanTickNs / kNominalTickNs - 1);
    rows.push_back({"4",
                    {"Lamp tick mean, Windows " + std::string(kArchitecture) + " under wine",
                     FormatDuration(fit.meanTickNs), "nominal " + FormatDuration(kNominalTickNs),
                     FormatRatio(fit.meanTickNs / kNominalTickNs), "within 1% of 5 ms", Verdict(offBy <= kWithin)}});
    rows.push_back(
        {"4", {"Lamp tick p99 deviation of a 3-4 tick interval", FormatDuration(fit.p99DeviationNs), "", "", "-", ""}});
    for (int g = 0; g < kGenerators; ++g) {
        const double period = MeanPeriodNs(run.flips[g]);
        const double ratio = period / NominalPeriodNs(g);
        rows.push_back({"4",
                        {"Generator " + std::to_string(g) + " period", FormatDuration(period),
                         "table " + FormatDuration(NominalPeriodNs(g)), FormatRatio(ratio), "within 1%",
                         Verdict(std::fabs(ratio - 1) <= kWithin)}});
    }
    return rows;
}

// Standard output for the table alone: the library's console lines go nowhere.
std::FILE* TakeStandardOutput() {
    std::fflush(stdout);
    int table = _dup(_fileno(stdout));
    if (table < 0 || !std::freopen("NUL", "w", stdout)) return stdout;
    std::FILE* out = _fdopen(table, "w");
    return out ? out : stdout;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::FILE* out = TakeStandardOutput();
    const std::string sram = UseOwnBoard();
    if (qmxsim_power_on() != QMXSIM_OK) {
        std::fprintf(stderr, "vorn-lamp-bench: cannot power the simulated board on\n");
        return 1;
    }
    // Each flashing output is on while its generator's phase is 1, so the
    // first step after start-up shows on every one of them.
    for (int g = 0; g < kGenerators; ++g) LampFlash(g + 1, 0x80 | g);
    const std::size_t ticks = quick ? 2000 : 10000;
    FlipRecorder recorder;  // from before the lamp thread's first step
    DeviceInit();
    GeneratorFlips run;
    const bool ok = recorder.RecordFlips(ticks * kStepsPerCycle / (kReloads[0] * kTicksPerCycle) + 1, run);
    qmxsim_power_off();
    DeleteFileA(sram.c_str());
    if (!ok) {
        std::fprintf(stderr, "vorn-lamp-bench: the outputs stopped flashing, or the history lost changes\n");
        return 1;
    }
    std::fprintf(out, "Windows %s under wine: lamp timing over %u ticks\n\n", kArchitecture, static_cast<unsigned>(ticks));
    PrintTable(Rows(run), out);
    std::fflush(out);
    return 0;
}
