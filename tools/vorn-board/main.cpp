// vorn-board: look at and play with the simulated board from a shell.
#include <cstdio>
#include <cstring>
#include <map>

#include "commands.h"
#include "record_replay.h"

namespace {

const char* const kUsage =
    "usage: vorn-board COMMAND [ARGS]\n"
    "\n"
    "  status                                 inputs, outputs, meters, hoppers, SRAM geometry\n"
    "  switch N made|open                     set switch N (1..32)\n"
    "  switch N pulse MS                      make switch N for MS milliseconds\n"
    "  hopper H                               show hopper H (0..9)\n"
    "  hopper H fit MOTOR SENSOR RATE COIN_MS COINS|bottomless\n"
    "                                         fit a hopper: motor output, sensor switch,\n"
    "                                         coins per second, ms on the sensor, load\n"
    "  hopper H fill COINS|bottomless | remove\n"
    "  hopper H jam on|off | coin-at-start on|off | chatter MS\n"
    "  meter M                                show meter M (0..31)\n"
    "  meter M wire OUTPUT [MIN_ON_MS]        wire meter M to an output (0 unwires)\n"
    "  sram geometry [BANKS MIB]              show or set fitted banks (1..8) and size (1..4)\n"
    "  sram alias BANK TARGET|none            make BANK answer on TARGET's cells\n"
    "  sram dump BANK ADDRESS LENGTH          hex dump of a physical bank\n"
    "  sram load BANK ADDRESS FILE            copy a file into a physical bank\n"
    "  fail REQUEST STATUS [COUNT|forever] [port P] [bank B]\n"
    "                                         make requests fail; REQUEST is one of open,\n"
    "                                         register, close, enable, debounce, port-get,\n"
    "                                         port-set, sram-get, sram-set, any\n"
    "  fail clear [ID]                        remove one or every fault rule\n"
    "  journal [--follow]                     print the requests the driver received\n"
    "  reset [--power-off]                    reset the world (SRAM kept), or remove the board\n"
    "  record FILE [--for MS]                 write the journal and input changes as JSON Lines\n"
    "                                         until interrupted (or for MS milliseconds)\n"
    "  replay FILE [--now] [--timeout MS]     play a recording's input changes back, timed from\n"
    "                                         the next program's first request (--now: from now);\n"
    "                                         a manual board clock is moved to each input's time\n"
    "\n"
    "Environment: QMXSIM_BOARD (board name), QMXSIM_STATE_DIR or QMXSIM_SRAM_FILE (SRAM file).\n"
    "Numbers may be decimal or 0x hexadecimal.\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace vorn_board;
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::map<std::string, int (*)(const Words&)> commands = {
        {"status", Status}, {"switch", Switch}, {"hopper", Hopper},   {"meter", Meter},
        {"sram", Sram},     {"fail", Fail},     {"journal", Journal}, {"reset", Reset},
        {"record", Record}, {"replay", Replay},
    };
    auto command = commands.find(argv[1]);
    if (command == commands.end()) {
        std::fprintf(stderr, "vorn-board: unknown command '%s' (see vorn-board --help)\n", argv[1]);
        return 2;
    }
    try {
        return command->second(Words(argv + 2, argv + argc));
    } catch (const UsageError& error) {
        std::fprintf(stderr, "vorn-board %s: %s (see vorn-board --help)\n", argv[1], error.message.c_str());
        return 2;
    }
}
