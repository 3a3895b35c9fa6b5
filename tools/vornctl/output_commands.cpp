// output, lamp, outputs, invert.
#include <dlfcn.h>

#include <string>

#include "libvorn.h"
#include "vornctl.h"

namespace vornctl {

namespace {

const std::vector<std::string> kOnOff{"on", "off"};

// The simulator can report the levels on the board; a real driver cannot.
bool BoardOutputs(uint32_t& word) {
    // RTLD_NOLOAD returns a handle only if the library is already in this process, so asking does
    // not load a second driver. The handle still counts as a reference, which dlclose gives back.
    void* driver = dlopen("libQMXLIB.so", RTLD_NOW | RTLD_NOLOAD);
    if (!driver) return false;
    // The symbol is looked up at run time, so the tool also links and runs with a driver that
    // lacks it; the pointer is then null and the answer is false.
    auto read = reinterpret_cast<int (*)(uint32_t*)>(dlsym(driver, "qmxsim_outputs_read"));
    bool ok = read && read(&word) == 0;
    dlclose(driver);
    return ok;
}

// "G" or "G:inverse" -> LampFlash's generator-and-phase byte.
bool ParseFlash(const std::string& text, int& byte) {
    auto colon = text.find(':');
    std::string generator = text.substr(0, colon);
    // Exactly one digit is accepted, so an empty text fails here, as does "12".
    if (generator.size() != 1 || generator[0] < '0' || generator[0] > '7') return false;
    byte = generator[0] - '0';
    if (colon == std::string::npos) return true;
    if (text.substr(colon + 1) != "inverse") return false;
    // The top bit carries the phase: "3" gives 0x03 and "3:inverse" gives 0x83. A colon followed
    // by anything else has been turned down above.
    byte |= 0x80;
    return true;
}

void AddOutputCommand(CLI::App& app, const Options& options, int& exitCode) {
    auto* command = app.add_subcommand("output", "Switch an output on or off at once (255 = all)");
    // The parser keeps references to these, and the callback uses them after this function has
    // returned, so they cannot be plain locals.
    static int number = 0, holdMs = 0;
    static std::string state;
    command->add_option("N", number, "output 1..32, or 255 for all")->required();
    command->add_option("STATE", state, "on or off")->required()->check(CLI::IsMember(kOnOff));
    command->add_option("--hold", holdMs, "stay this many ms before leaving")->check(CLI::Range(0, 3600000));
    command->callback([&] {
        DeviceSession session(options);
        // The parser lets through just "on" and "off", so whatever is not "on" means off.
        state == "on" ? OutputOn(number) : OutputOff(number);
        // The session is still open during the hold; under --init, the board is closed after it.
        SleepMs(holdMs);
        exitCode = 0;
    });
}

void AddLampCommand(CLI::App& app, const Options& options, int& exitCode) {
    auto* command = app.add_subcommand("lamp", "Set a lamp's mode; the lamp thread shows it");
    static int number = 0, holdMs = 0;
    static std::string mode, flash;
    command->add_option("N", number, "output 1..32, or 255 for all")->required();
    command->add_option("MODE", mode, "on, off or flash")->required()->check(CLI::IsMember({"on", "off", "flash"}));
    // Not marked required, because on and off do without it. With flash, a missing generator
    // leaves the text empty, and ParseFlash turns it down.
    command->add_option("GENERATOR", flash, "for flash: G or G:inverse, G = 0..4");
    command->add_option("--hold", holdMs, "stay this many ms before leaving")->check(CLI::Range(0, 3600000));
    command->callback([&] {
        DeviceSession session(options);
        int byte = 0;
        if (mode == "flash" && !ParseFlash(flash, byte)) {
            Fail("flash needs a generator: G or G:inverse (G = 0..7)");
            // Code 2 marks a wrong command line. The session ends with this return too, so a board
            // opened by --init is closed.
            exitCode = 2;
            return;
        }
        if (mode == "on") LampOn(number);
        if (mode == "off") LampOff(number);
        if (mode == "flash") LampFlash(number, byte);
        SleepMs(holdMs);
        exitCode = 0;
    });
}

// Reads the levels straight from the driver instead of from the library, and opens no session. A
// driver that cannot report them gives code 1, as the command line itself was fine.
void AddOutputsCommand(CLI::App& app, const Options& options, int& exitCode) {
    app.add_subcommand("outputs", "Show the output levels on the board (simulated board only)")->callback([&] {
        uint32_t word = 0;
        if (!BoardOutputs(word)) {
            Fail("this driver cannot report its outputs; run with --sim for the simulated board");
            exitCode = 1;
            return;
        }
        std::string on;
        for (int n = 1; n <= 32; ++n) {
            // Output n is bit n - 1, so word 0x5 lists "1 3"; the space is added before each
            // number but the first.
            if (word >> (n - 1) & 1) on += (on.empty() ? "" : " ") + std::to_string(n);
        }
        Report().Add("word", Hex(word, 8)).Add("on", on.empty() ? "none" : on).Print(options.json);
        exitCode = 0;
    });
}

void AddInvertCommand(CLI::App& app, const Options& options, int& exitCode) {
    auto* command = app.add_subcommand("invert", "Invert one output, or all, from the next write on");
    // Kept as text because it takes a number or the word "all".
    static std::string which, state;
    command->add_option("WHICH", which, "an output 1..32, or all")->required();
    command->add_option("STATE", state, "on or off")->required()->check(CLI::IsMember(kOnOff));
    command->callback([&] {
        DeviceSession session(options);
        int flag = state == "on" ? 1 : 0;
        if (which == "all") {
            ReverseOutputs(flag);
        } else {
            int n = 0;
            try {
                n = std::stoi(which);
            } catch (...) {
            }
            if (n < 1 || n > 32) {
                Fail("WHICH must be an output 1..32 or all");
                exitCode = 2;
                return;
            }
            ReverseOutput(n, flag);
        }
        exitCode = 0;
    });
}

}  // namespace

void AddOutputCommands(CLI::App& app, const Options& options, int& exitCode) {
    AddOutputCommand(app, options, exitCode);
    AddLampCommand(app, options, exitCode);
    AddOutputsCommand(app, options, exitCode);
    AddInvertCommand(app, options, exitCode);
}

}  // namespace vornctl
