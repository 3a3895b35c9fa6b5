// Cost of one port write and one port read through the driver entry.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "driver/driver_records.h"
#include "sim/qmxsim.h"

// Both benchmarks time the driver entry on a board named after this process, which the first of
// them to run powers on and process exit powers off.
extern "C" int32_t QMX_CTLCODE(uint32_t code, uint32_t access, void* request);

namespace {

void UseOwnBoard() {
    // The static initialiser runs once however often the library calls the benchmark functions, so
    // power-on stays out of the timed loops.
    static bool done = [] {
        std::string name = "bench-" + std::to_string(getpid());
        setenv("QMXSIM_BOARD", name.c_str(), 1);
        setenv("QMXSIM_STATE_DIR", "/tmp", 1);
        atexit([] { qmxsim_power_off(); });
        return qmxsim_power_on() == 0;
    }();
    (void)done;
}

void PortWrite(benchmark::State& state) {
    UseOwnBoard();
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_OUTPUT(1);
    for (auto _ : state) {
        // A new value each pass makes each write a real change of the outputs, not a repeat of the
        // same level.
        ++request.data;
        benchmark::DoNotOptimize(QMX_CTLCODE(CTL_PORT, ACCESS_SET, &request));
    }
}
BENCHMARK(PortWrite);

void PortRead(benchmark::State& state) {
    UseOwnBoard();
    PortRequest request{};
    request.command = PORT_CMD;
    request.select = PORT_SELECT_INPUT(2);
    for (auto _ : state) benchmark::DoNotOptimize(QMX_CTLCODE(CTL_PORT, ACCESS_GET, &request));
}
BENCHMARK(PortRead);

}  // namespace

BENCHMARK_MAIN();
