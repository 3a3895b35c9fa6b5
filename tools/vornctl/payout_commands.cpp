// payout D COUNT --motor O --sensor S [timing options]: runs a payout to its end.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "descriptors.h"
#include "interruption.h"
#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr int64_t kMaxMs = 86400000;  // a day: far above any hopper's timing

// Defaults here are also the ones the help text shows, since AddTimingOptions captures them. Times
// are in milliseconds. The four numbers are plain ints, so the range checks see the value as typed
// before it is narrowed to 16 bits.
struct PayoutArgs {
    int device = 0;
    int count = 0;
    int motor = 0;
    int sensor = 0;
    uint64_t cycleTime = 60000;
    uint64_t restartDelay = 1000;
    uint64_t emptyTimeout = 3000;
    uint64_t minLevelTime = 5;
    uint64_t maxMadeTime = 500;
    uint64_t pauseTime = 2000;
    bool anyEdge = false, coinAtStart = false, noCycle = false;
};

// The casts lose nothing, because the command line has already limited the motor to 1..32 and the
// sensor to 1..0xFFFF. The record starts zeroed, so a field not set below stays 0.
PayoutConfig ConfigOf(const PayoutArgs& a) {
    PayoutConfig config{};
    config.motorOutput = static_cast<uint16_t>(a.motor);
    config.exitSwitch = static_cast<uint16_t>(a.sensor);
    config.cycleTime = a.cycleTime;
    config.restartDelay = a.restartDelay;
    config.emptyTimeout = a.emptyTimeout;
    config.minLevelTime = a.minLevelTime;
    config.maxMadeTime = a.maxMadeTime;
    config.pauseTime = a.pauseTime;
    config.options = static_cast<uint16_t>((a.anyEdge ? OPT_ANY_EDGE : 0) | (a.coinAtStart ? OPT_COIN_AT_START : 0) |
                                           (a.noCycle ? OPT_NO_CYCLE : 0));
    return config;
}

// Redraws one line on standard error: the carriage return goes back to its start and no newline is
// written, so the caller must end the line after the last draw.
void ShowProgress(const PayoutStatusRecord& status, bool terminal) {
    if (!terminal) return;
    constexpr int kWidth = 30;
    // With 5 of 20 coins paid, 5 * 30 / 20 gives 7 marks. A payout of 0 coins counts as complete
    // and gets a full bar, which also avoids dividing by zero.
    int done = status.requested ? static_cast<int>(uint64_t{status.paid} * kWidth / status.requested) : kWidth;
    // Capped because a paid count above the requested one would make the bar wider than 30. The
    // resize then fills the rest with dots.
    std::string bar(static_cast<std::size_t>(done > kWidth ? kWidth : done), '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r[%s] %u of %u", bar.c_str(), status.paid, status.requested);
}

std::string Outcome(const PayoutStatusRecord& status, bool interrupted) {
    if (interrupted && status.result == RESULT_FAILED) return "stopped on an interruption";
    switch (status.result) {
        case RESULT_DONE: return "every coin paid";
        case RESULT_EMPTY: return "the hopper ran empty";
        case RESULT_FAILED: return "stopped by a jammed or faulty coin sensor, or by a stop";
        default: return "unknown";
    }
}

void AddTimingOptions(CLI::App* c, PayoutArgs& a) {
    auto ms = CLI::Range(int64_t{0}, kMaxMs);
    c->add_option("--cycle-time", a.cycleTime, "motor-on budget before a forced pause, 0..86400000 ms")
        ->capture_default_str()
        ->check(ms);
    c->add_option("--restart-delay", a.restartDelay, "least off time after a forced pause, ms")
        ->capture_default_str()
        ->check(ms);
    c->add_option("--empty-timeout", a.emptyTimeout, "no coin for this long: empty, ms")->capture_default_str()->check(ms);
    c->add_option("--min-level", a.minLevelTime, "a sensor level must last this long, ms")->capture_default_str()->check(ms);
    c->add_option("--max-made", a.maxMadeTime, "sensor made this long: fault, ms")->capture_default_str()->check(ms);
    c->add_option("--pause", a.pauseTime, "length of a forced pause, ms")->capture_default_str()->check(ms);
    c->add_flag("--any-edge", a.anyEdge, "count edges however short the level before them");
    c->add_flag("--coin-at-start", a.coinAtStart, "a coin resting on the sensor at start counts");
    c->add_flag("--no-cycle", a.noCycle, "never force a pause");
}

// Follows the payout to its end. On SIGINT or SIGTERM it asks the worker to
// stop and waits until the worker has switched the motor off and ended.
PayoutStatusRecord FollowPayout(uint16_t device, bool terminal, bool& interrupted) {
    using Interruption = vorn_tools::InterruptionGuard;
    PayoutStatusRecord status{};
    bool stopAsked = false;
    while (PayoutStatus(device, &status) == 1) {
        if (Interruption::Interrupted() && !stopAsked) {
            PayoutStop(device);
            stopAsked = true;
        }
        ShowProgress(status, terminal);
        SleepMs(stopAsked ? 1 : 50);
    }
    ShowProgress(status, terminal);
    if (terminal) std::fprintf(stderr, "\n");
    interrupted = Interruption::Interrupted();
    return status;
}

}  // namespace

void AddPayoutCommands(Tool& tool, const Options& options) {
    auto args = std::make_shared<PayoutArgs>();
    CLI::App* command = tool.Command(tool.App(), "payout", "Pay coins out of a hopper and follow the payout to its end",
                                     R"({"device", "requested", "paid", "remaining": int, "result": int (1 done, -1 empty, )"
                                     R"(-2 failed), "outcome": string, "interrupted": bool})");
    command->footer(command->get_footer() +
                    "\nExit status 1 unless every coin was paid. Ctrl-C or SIGTERM stops the payout (PayoutStop), waits "
                    "until the motor is off, and exits 1.");
    command->add_option("D", args->device, "payout device 0..9")->required()->check(CLI::Range(0, 9));
    command->add_option("COUNT", args->count, "coins to pay, 0..65535")->required()->check(CLI::Range(0, 65535));
    command->add_option("--motor", args->motor, "output that runs the motor, 1..32")->required()->check(CLI::Range(1, 32));
    command
        ->add_option("--sensor", args->sensor, "ReadSwitch code of the exit sensor: 1..32, flags 0x4000 and 0x8000 allowed")
        ->required()
        ->check(CLI::Range(1, 0xFFFF));
    AddTimingOptions(command, *args);
    tool.OnRun(command, [&tool, &options, args] {
        RequireStartedDevice(options);
        DeviceSession session(options);
        vorn_tools::InterruptionGuard interruption;  // from before the motor can start
        PayoutConfig config = ConfigOf(*args);
        auto device = static_cast<uint16_t>(args->device);
        PayoutDeviceSet(device, &config);
        Payout(device, static_cast<uint16_t>(args->count));
        bool interrupted = false;
        PayoutStatusRecord status = FollowPayout(
            device, vorn_tools::IsTerminal(vorn_tools::kStandardError) && !tool.Json(), interrupted);
        vorn_tools::Report(tool.Json(),
                           {{"device", args->device},
                            {"requested", status.requested},
                            {"paid", status.paid},
                            {"remaining", status.remaining},
                            {"result", status.result},
                            {"outcome", Outcome(status, interrupted)},
                            {"interrupted", interrupted}});
        if (interrupted) {
            vorn_tools::Complain("interrupted: the payout was stopped and the motor is off; paid " +
                                 std::to_string(status.paid) + " of " + std::to_string(status.requested));
        }
        return status.result == RESULT_DONE && !interrupted ? 0 : 1;
    });
}

}  // namespace vornctl
