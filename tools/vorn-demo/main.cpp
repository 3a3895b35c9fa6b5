// vorn-demo: a small coin-op game on the library, played on the simulated board.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game.h"

namespace {

const char kUsage[] =
    "usage: vorn-demo [--rounds N | --forever] [--interactive] [--plain]\n"
    "  Plays rounds of a small coin-op game on the simulated board: coins in,\n"
    "  a play, and a collect paid out of the hopper, with meters and credits\n"
    "  kept in SRAM. Exit code 0 when every round went as scripted.\n"
    "  --rounds N     rounds to play (default 1)\n"
    "  --forever      play until interrupted\n"
    "  --interactive  no scripted player: press switches with vorn-board\n"
    "                 (coin = switch 1, start = 2, collect = 3)\n"
    "  --plain        no live view; one line per event\n";

// Later arguments win: "--forever --rounds 3" plays three rounds. The options are changed as the
// words are read, so after a false return they may be partly filled.
bool ParseArguments(int argc, char** argv, demo::GameOptions& options, bool& plain) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // As the last word, --rounds has no value; it fails this test and ends in the final else.
        if (arg == "--rounds" && i + 1 < argc) {
            char* end = nullptr;
            long rounds = std::strtol(argv[++i], &end, 10);
            // Turns down trailing text such as "3x". An empty value reads as 0 and an overflowing
            // one as a limit of long, both outside 1..100000.
            if (*end != '\0' || rounds < 1 || rounds > 100000) return false;
            options.rounds = static_cast<int>(rounds);
        } else if (arg == "--forever") {
            options.rounds = 0;
        } else if (arg == "--interactive") {
            options.interactive = true;
        } else if (arg == "--plain") {
            plain = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    demo::GameOptions options;
    bool plain = false;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!ParseArguments(argc, argv, options, plain)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    demo::ConsoleTap tap;
    // If this fails, TerminalFd is still 1 and Stop does nothing, so the demo runs with standard
    // output untapped.
    tap.Start();
    // Standard output may be a pipe by now, so the saved descriptor is the one to ask.
    demo::BoardView view(tap.TerminalFd(), !plain && isatty(tap.TerminalFd()));
    int result = demo::Game(options, view, tap).Run();
    // Must come before the closing line, which would otherwise go into the pipe.
    tap.Stop();
    std::printf(result == 0 ? "The round went as scripted.\n" : "The round did not go as scripted.\n");
    return result;
}
