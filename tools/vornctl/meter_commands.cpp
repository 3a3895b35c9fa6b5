// meter M --output O --step S; meter M add UNITS.
#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr int kPulseCycleMs = 160;  // 80 ms on, 80 ms off

// An output or step of 0 means the option was not given, as both accepted ranges start at 1.
struct MeterArgs {
    int meter = 0;
    int output = 0;
    int step = 0;
    int64_t units = 0;
};

// Called for meter and for add with the same args, so the two options may stand before or after
// the word "add".
void AddConfigOptions(CLI::App* command, MeterArgs& args) {
    command->add_option("--output", args.output, "output that drives the meter (1..32)")->check(CLI::Range(1, 32));
    command->add_option("--step", args.step, "units one pulse stands for (1..65535)")->check(CLI::Range(1, 65535));
}

// The casts lose nothing, as the parser holds both values within 16 bits.
void Configure(const MeterArgs& args) {
    MeterEntry entry{static_cast<uint16_t>(args.output), static_cast<uint16_t>(args.step)};
    MeterSet(args.meter, &entry);
}

}  // namespace

void AddMeterCommands(CLI::App& app, const Options& options, int& exitCode) {
    static MeterArgs args;
    auto* meter = app.add_subcommand("meter", "Configure a meter, or add units to it");
    meter->add_option("M", args.meter, "meter 0..31")->required()->check(CLI::Range(0, 31));
    AddConfigOptions(meter, args);
    meter->callback([&] {
        if (meter->get_subcommands().empty()) {
            if (!args.output || !args.step) {
                Fail("meter M needs --output and --step, or the add command");
                exitCode = 2;
                return;
            }
            Configure(args);
            exitCode = 0;
        }
    });

    auto* add = meter->add_subcommand("add", "Add units and wait until their pulses are done");
    add->add_option("UNITS", args.units, "units to add")->required()->check(CLI::Range(int64_t{0}, int64_t{UINT32_MAX}));
    AddConfigOptions(add, args);
    add->callback([&] {
        // Both or neither: with neither, the meter is left as configured and the units are added
        // to it.
        if ((args.output != 0) != (args.step != 0)) {
            Fail("--output and --step go together");
            exitCode = 2;
            return;
        }
        if (args.output) Configure(args);
        // UNITS is parsed as 64 bits and limited to the 32-bit range, so the cast keeps its value.
        MeterAdd(args.meter, static_cast<uint32_t>(args.units));
        // The meter thread lives in this process: stay until its pulses are out.
        int step = args.step ? args.step : 1;
        // Whole pulses only: 10 units at step 4 make 2. The sleep below then lasts 2 * 160 + 320 =
        // 640 ms, two cycles more than the pulses need. Without --step, one unit per pulse is
        // assumed.
        int64_t pulses = args.units / step;
        SleepMs(static_cast<int>(pulses * kPulseCycleMs + 2 * kPulseCycleMs));
        Report().Add("meter", args.meter).Add("units", args.units).Add("pulses", pulses).Print(options.json);
        exitCode = 0;
    });
}

}  // namespace vornctl
