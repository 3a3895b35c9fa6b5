// status, switch, hopper, meter, reset: the world around the board.
#include <chrono>
#include <memory>
#include <thread>

#include "board_report.h"
#include "commands.h"

namespace vorn_board {

using vorn_tools::Json;
using vorn_tools::Report;
using vorn_tools::Tool;

namespace {

const char* const kSwitchSchema = R"({"switch": int, "made": bool, "contacts_made": bool})";
const char* const
    kMeterSchema = R"({"meter": int, "wired": bool, "output": int, "min_on_ms": int, "count": int, "short_pulses": int})";
const char* const kHopperSchema =
    R"({"hopper": int, "fitted": bool; when fitted also "motor_output": int, "motor_active_low": bool, )"
    R"("sensor_switch": int, "coins_per_second": number, "coin_ms": int, "motor_on": bool, "sensor_made": bool, )"
    R"("coins_out": int, "bottomless": bool, "coins_left": int or null, "motor_run_s": number, "jammed": bool, )"
    R"("coin_resting": bool, "chatter_ms": int})";

// COINS or "bottomless".
CLI::Validator Coins() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            long long value = -1;
            if (text == "bottomless" || (CLI::detail::lexical_cast(text, value) && value >= 0 && value <= INT32_MAX))
                return {};
            return "COINS must be 0..2147483647 or bottomless, not " + text;
        },
        "COINS|bottomless", "Coins");
}

int32_t CoinsOf(const std::string& text) {
    return text == "bottomless" ? QMXSIM_HOPPER_BOTTOMLESS : int32_t(std::stoll(text, nullptr, 0));
}

void ReportHopper(const Tool& tool, int hopper) {
    Json report = HopperReport(hopper);
    Report(tool.Json(), report, [&](FILE* out) { std::fputs(HopperText(report).c_str(), out); });
}

}  // namespace

void AddStatusCommand(Tool& tool) {
    CLI::App* status = tool.Command(
        tool.App(), "status", "Inputs, outputs, meters, hoppers and SRAM geometry",
        R"({"board": string, "device": {"open", "registered": bool, "receiver_pid": )"
        R"(int or null, "events_queued", "events_delivered", "events_dropped": int}, )"
        R"("inputs": {"reported", "contacts": int, "made": [switch], "ports": [{"port", )"
        R"("enabled", "bit_mask", "debounce_ms"}]}, "outputs": {"levels": int, "on": )"
        R"([output]}, "meters": [meter], "hoppers": [hopper], "sram": {"banks", )"
        R"("bank_mib": int, "file": string, "aliases": [{"bank", "target"}]}})");
    tool.OnRun(status, [&tool] {
        Json report = StatusReport();
        Report(tool.Json(), report, [&](FILE* out) { std::fputs(StatusText(report).c_str(), out); });
        return 0;
    });
}

void AddSwitchCommand(Tool& tool) {
    struct Args {
        int n = 0;
        uint32_t ms = 0;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(tool.App(), "switch", "Show, make, open or pulse switch N", kSwitchSchema);
    command->add_option("N", args->n, "switch 1..32")->required()->check(CLI::Range(1, 32));
    auto report = [&tool, args] {
        Report(tool.Json(), SwitchReport(args->n));
        return 0;
    };
    tool.OnRun(command, report);
    for (bool made : {true, false}) {
        CLI::App* set = tool.Command(*command, made ? "made" : "open",
                                     made ? "Make (close) the switch" : "Open the switch", kSwitchSchema);
        tool.OnRun(set, [args, made, report] {
            Checked(qmxsim_switch_set(args->n, made));
            return report();
        });
    }
    CLI::App* pulse = tool.Command(*command, "pulse", "Make the switch for MS milliseconds, then open it", kSwitchSchema);
    pulse->add_option("MS", args->ms, "milliseconds made (0..3600000)")->required()->check(CLI::Range(0, 3600000));
    tool.OnRun(pulse, [args, report] {
        Checked(qmxsim_switch_pulse(args->n, args->ms));
        // Stay until the pulse is over, so the board opens it on time even
        // when no other process has the driver loaded.
        std::this_thread::sleep_for(std::chrono::milliseconds(args->ms + 2));
        return report();
    });
}

void AddHopperCommand(Tool& tool) {
    struct Args {
        int hopper = 0;
        int motor = 0, sensor = 0;
        double rate = 0;
        uint32_t coinMs = 0;
        std::string coins;
        bool activeLow = false;
        std::string onOff;
        uint32_t chatterMs = 0;
    };
    auto args = std::make_shared<Args>();
    CLI::App* hopper = tool.Command(tool.App(), "hopper", "Show hopper H, or fit, fill, remove or trouble it",
                                    kHopperSchema);
    hopper->add_option("H", args->hopper, "hopper 0..9")->required()->check(CLI::Range(0, QMXSIM_HOPPERS - 1));
    tool.OnRun(hopper, [&tool, args] {
        ReportHopper(tool, args->hopper);
        return 0;
    });
    auto then = [&tool, args](auto action) {
        return [&tool, args, action] {
            Checked(action());
            ReportHopper(tool, args->hopper);
            return 0;
        };
    };

    CLI::App* fit = tool.Command(*hopper, "fit", "Fit a hopper (counts back to 0, faults cleared)", kHopperSchema);
    fit->add_option("MOTOR", args->motor, "output that runs the motor (1..32)")->required()->check(CLI::Range(1, 32));
    fit->add_option("SENSOR", args->sensor, "switch of the exit sensor (1..32)")->required()->check(CLI::Range(1, 32));
    fit->add_option("RATE", args->rate, "coins per second (> 0)")->required()->check(CLI::PositiveNumber);
    fit->add_option("COIN_MS", args->coinMs, "ms a coin makes the sensor (1..60000)")->required()->check(CLI::Range(1, 60000));
    fit->add_option("COINS", args->coins, "coins loaded, or bottomless")->required()->check(Coins());
    fit->add_flag("--active-low", args->activeLow, "the motor runs while its output is off");
    tool.OnRun(fit, then([args] {
                   qmxsim_hopper_config config{};
                   config.motor_output = args->motor;
                   config.sensor_switch = args->sensor;
                   config.coins_per_second = args->rate;
                   config.coin_ms = args->coinMs;
                   config.coins = CoinsOf(args->coins);
                   config.motor_active_low = args->activeLow;
                   return qmxsim_hopper_configure(args->hopper, &config);
               }));

    CLI::App* fill = tool.Command(*hopper, "fill", "Set the coins left in the hopper", kHopperSchema);
    fill->add_option("COINS", args->coins, "coins, or bottomless")->required()->check(Coins());
    tool.OnRun(fill, then([args] { return qmxsim_hopper_fill(args->hopper, CoinsOf(args->coins)); }));

    CLI::App* remove = tool.Command(*hopper, "remove", "Take the hopper out", kHopperSchema);
    tool.OnRun(remove, then([args] { return qmxsim_hopper_remove(args->hopper); }));

    for (auto [name, fault, help] :
         {std::tuple{"jam", QMXSIM_HOPPER_JAM, "Jam the exit sensor (stuck made, no coin passes)"},
          std::tuple{"coin-at-start", QMXSIM_HOPPER_COIN_AT_START, "Rest a coin on the sensor until the motor starts"}}) {
        CLI::App* command = tool.Command(*hopper, name, help, kHopperSchema);
        command->add_option("STATE", args->onOff, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
        tool.OnRun(command, then([args, fault = fault] {
                       return qmxsim_hopper_fault(args->hopper, fault, args->onOff == "on" ? 1 : 0);
                   }));
    }
    CLI::App* chatter = tool.Command(*hopper, "chatter", "Make each coin's arrival bounce for MS (0 off)", kHopperSchema);
    chatter->add_option("MS", args->chatterMs, "bounce time, 0..60000 ms")->required()->check(CLI::Range(0, 60000));
    tool.OnRun(chatter,
               then([args] { return qmxsim_hopper_fault(args->hopper, QMXSIM_HOPPER_CHATTER, args->chatterMs); }));
}

void AddMeterCommand(Tool& tool) {
    struct Args {
        int meter = 0, output = 0;
        uint32_t minOnMs = 0;
    };
    auto args = std::make_shared<Args>();
    CLI::App* meter = tool.Command(tool.App(), "meter", "Show meter M, or wire it to an output", kMeterSchema);
    meter->add_option("M", args->meter, "meter 0..31")->required()->check(CLI::Range(0, QMXSIM_METERS - 1));
    auto report = [&tool, args] {
        Json report = MeterReport(args->meter);
        Report(tool.Json(), report, [&](FILE* out) { std::fputs(MeterText(report).c_str(), out); });
        return 0;
    };
    tool.OnRun(meter, report);
    CLI::App* wire = tool.Command(*meter, "wire", "Wire the meter to OUTPUT (0 unwires it); counts restart at 0",
                                  kMeterSchema);
    wire->add_option("OUTPUT", args->output, "output 1..32, or 0")->required()->check(CLI::Range(0, 32));
    wire->add_option("MIN_ON_MS", args->minOnMs, "shortest pulse that steps it, 1..60000 ms (default 20)")
        ->check(CLI::Range(1, 60000));
    tool.OnRun(wire, [args, report] {
        Checked(qmxsim_meter_wire(args->meter, args->output, args->minOnMs));
        return report();
    });
}

void AddResetCommand(Tool& tool) {
    auto powerOff = std::make_shared<bool>(false);
    CLI::App* reset = tool.Command(tool.App(), "reset",
                                   "Reset the world around the board (SRAM and the driver side kept), or remove the board",
                                   R"({"board": string, "powered_off": bool})");
    reset->add_flag("--power-off", *powerOff, "remove the board's shared memory (the SRAM file stays)");
    tool.OnRun(reset, [&tool, powerOff] {
        char name[128] = "";
        Checked(qmxsim_board_name(name, sizeof name));
        Checked(*powerOff ? qmxsim_power_off() : qmxsim_reset());
        Report(tool.Json(), {{"board", name}, {"powered_off", *powerOff}});
        return 0;
    });
}

}  // namespace vorn_board
