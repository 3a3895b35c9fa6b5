// output, lamp, outputs, invert.
#include <memory>
#include <string>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

constexpr int kAllOutputs = 255;
constexpr int kGenerators = 5;

// "G" or "G:inverse" -> LampFlash's generator-and-phase byte, G = 0..4.
CLI::Validator FlashGenerator() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            auto colon = text.find(':');
            std::string generator = text.substr(0, colon);
            bool inverse = colon != std::string::npos && text.substr(colon + 1) == "inverse";
            bool good = generator.size() == 1 && generator[0] >= '0' && generator[0] < '0' + kGenerators &&
                        (colon == std::string::npos || inverse);
            return good ? "" : "GENERATOR must be G or G:inverse with G 0..4, not " + text;
        },
        "G[:inverse] with G 0..4", "FlashGenerator");
}

int FlashByte(const std::string& text) {
    return (text[0] - '0') | (text.find(":inverse") != std::string::npos ? 0x80 : 0);
}

Json OutputNumberJson(int n) { return n == kAllOutputs ? Json("all") : Json(n); }

// Forces output n off at the board: its port's byte, with n off, straight to
// the driver. The other outputs of the port keep the board's levels where the
// driver can tell them (the simulated board); elsewhere they are written off.
Json ForceOff(int n) {
    int port = (n - 1) / 8;
    std::optional<uint32_t> board = BoardOutputs();
    uint8_t levels = board ? uint8_t((*board >> (8 * port)) & ~(1u << ((n - 1) % 8))) : 0;
    int32_t status = WriteOutputPortDirectly(port, levels);
    if (status != 0)
        throw vorn_tools::Failure("the driver refused the write of port " + std::to_string(port) + " (status " +
                                  std::to_string(status) + ")");
    if (!board) {
        vorn_tools::Complain("outputs " + std::to_string(8 * port + 1) + ".." + std::to_string(8 * port + 8) +
                             " were all written off: this driver cannot report the other levels; an output that "
                             "the library holds on stays off at the board until its level next changes");
    }
    return {{"port", port}, {"levels", levels}, {"others_kept", board.has_value()}};
}

void AddOutputCommand(Tool& tool, const Options& options) {
    struct Args {
        int n = 0, holdMs = 0;
        std::string state;
        bool force = false;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(
        tool.App(), "output", "Switch an output on or off at once (OutputOn/OutputOff)",
        R"({"output": int or "all", "on": bool, "forced": {"port": int, "levels": int, "others_kept": bool} or null})");
    command->footer(command->get_footer() +
                    "\nFor an output stuck on (after a tool or game was killed mid payout or meter pulse): "
                    "'output N off --force'.\nThe library sends a port only when its own image of the port "
                    "changes; --force writes N's port to the driver\ndirectly with N off, without switching it "
                    "on first.");
    command->add_option("N", args->n, "output 1..32, or 255 for all")->required()->check(vorn_tools::OutputNumber());
    command->add_option("STATE", args->state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    command->add_option("--hold", args->holdMs, "stay this many ms before leaving (0..3600000)")
        ->check(CLI::Range(0, 3600000));
    command->add_flag("--force", args->force,
                      "with off: write the port to the board even if the library's image says off");
    tool.OnRun(command, [&tool, &options, args] {
        RequireDriver();
        if (args->force && (args->state != "off" || args->n == kAllOutputs)) {
            throw vorn_tools::UsageError("--force goes with one output (1..32) and off");
        }
        DeviceSession session(options);
        bool on = args->state == "on";
        on ? OutputOn(args->n) : OutputOff(args->n);
        Json forced = args->force ? ForceOff(args->n) : Json();
        SleepMs(args->holdMs);
        vorn_tools::Report(tool.Json(), {{"output", OutputNumberJson(args->n)}, {"on", on}, {"forced", forced}});
        return 0;
    });
}

void AddLampCommand(Tool& tool, const Options& options) {
    struct Args {
        int n = 0, holdMs = 0;
        std::string mode, generator;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(tool.App(), "lamp",
                                     "Set a lamp's mode (LampOn/LampOff/LampFlash); the lamp thread shows it",
                                     R"({"output": int or "all", "mode": "on", "off" or "flash", )"
                                     R"("generator": int or null, "inverse": bool})");
    command->footer(command->get_footer() +
                    "\nGenerators: 0 about 26 Hz, 1 13 Hz, 2 6.5 Hz, 3 3.25 Hz, 4 1.9 Hz; :inverse flashes in the "
                    "opposite phase.\nThe lamp thread runs in the process that first started the device: with no "
                    "game running, add --init and --hold.");
    command->add_option("N", args->n, "output 1..32, or 255 for all")->required()->check(vorn_tools::OutputNumber());
    command->add_option("MODE", args->mode, "on, off or flash")->required()->check(CLI::IsMember({"on", "off", "flash"}));
    command->add_option("GENERATOR", args->generator, "for flash: G or G:inverse, G = 0..4")->check(FlashGenerator());
    command->add_option("--hold", args->holdMs, "stay this many ms before leaving (0..3600000)")
        ->check(CLI::Range(0, 3600000));
    tool.OnRun(command, [&tool, &options, args] {
        bool flash = args->mode == "flash";
        if (flash && args->generator.empty())
            throw vorn_tools::UsageError("flash needs a generator: G or G:inverse (G = 0..4)");
        if (!flash && !args->generator.empty()) throw vorn_tools::UsageError("GENERATOR goes with flash only");
        RequireStartedDevice(options);
        DeviceSession session(options);
        if (args->mode == "on") LampOn(args->n);
        if (args->mode == "off") LampOff(args->n);
        if (flash) LampFlash(args->n, FlashByte(args->generator));
        SleepMs(args->holdMs);
        vorn_tools::Report(tool.Json(), {{"output", OutputNumberJson(args->n)},
                                         {"mode", args->mode},
                                         {"generator", flash ? Json(args->generator[0] - '0') : Json()},
                                         {"inverse", flash && FlashByte(args->generator) & 0x80}});
        return 0;
    });
}

void AddOutputsCommand(Tool& tool) {
    CLI::App* command = tool.Command(tool.App(), "outputs", "Show the output levels on the board (simulated board only)",
                                     R"({"levels": int (bit n-1 = output n), "on": [output]})");
    tool.OnRun(command, [&tool] {
        RequireDriver();
        std::optional<uint32_t> word = BoardOutputs();
        if (!word)
            throw vorn_tools::Failure("this driver cannot report its outputs; run with --sim for the simulated board");
        Json on = Json::array();
        for (int n = 1; n <= 32; ++n) {
            if (*word >> (n - 1) & 1) on.push_back(n);
        }
        vorn_tools::Report(tool.Json(), {{"levels", *word}, {"on", on}});
        return 0;
    });
}

void AddInvertCommand(Tool& tool, const Options& options) {
    struct Args {
        std::string which, state;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = tool.Command(tool.App(), "invert",
                                     "Invert one output, or all, from the next write on (ReverseOutput)",
                                     R"({"output": int or "all", "inverted": bool})");
    command->add_option("WHICH", args->which, "an output 1..32, or all")
        ->required()
        ->check(CLI::Range(1, 32) | CLI::IsMember({"all"}));
    command->add_option("STATE", args->state, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
    tool.OnRun(command, [&tool, &options, args] {
        RequireDriver();
        DeviceSession session(options);
        int flag = args->state == "on" ? 1 : 0;
        bool all = args->which == "all";
        all ? ReverseOutputs(flag) : ReverseOutput(std::stoi(args->which, nullptr, 0), flag);
        vorn_tools::Report(tool.Json(), {{"output", all ? Json("all") : Json(std::stoi(args->which, nullptr, 0))},
                                         {"inverted", flag == 1}});
        return 0;
    });
}

}  // namespace

void AddOutputCommands(Tool& tool, const Options& options) {
    AddOutputCommand(tool, options);
    AddLampCommand(tool, options);
    AddOutputsCommand(tool);
    AddInvertCommand(tool, options);
}

}  // namespace vornctl
