// vorn-demo: a small coin-op game on the library, played on the simulated board.
#include "descriptors.h"
#include "driver_library.h"
#include "game.h"
#include "results.h"
#include "tool_cli.h"

int main(int argc, char** argv) {
    vorn_tools::BindDriverLibrary(true, "", argv);
    vorn_tools::SeparateResultsFromLibraryLines(argc, argv);
    vorn_tools::Tool tool("vorn-demo", "vorn-demo: a small coin-op game on the simulated board");
    CLI::App& app = tool.App();
    app.description(
        "vorn-demo: plays rounds of a small coin-op game on the simulated board: coins in, a play, and a\n"
        "collect paid out of the hopper, with meters and credits kept in SRAM.");
    demo::GameOptions options;
    bool plain = false, forever = false;
    CLI::Option* rounds = app.add_option("--rounds", options.rounds, "rounds to play, 1..100000 (default 1)")
                              ->check(CLI::Range(1, 100000));
    app.add_flag("--forever", forever, "play until interrupted")->excludes(rounds);
    app.add_flag("--interactive", options.interactive,
                 "no scripted player: press switches with vorn-board (coin = switch 1, start = 2, collect = 3)");
    app.add_flag("--plain", plain, "no live view; one line per event");
    app.footer(
        "JSON (--json): {\"rounds\": int, \"as_scripted\": bool, \"coins_in\": int, \"coins_paid\": int, "
        "\"credits\": int}\n"
        "Exit status: 0 every round went as scripted, 1 it did not, 2 usage error.");
    tool.OnRun(&app, [&] {
        if (forever) options.rounds = 0;
        demo::ConsoleTap tap;
        tap.Start();
        demo::BoardView view(tap.TerminalFd(), !plain && !tool.Json() && vorn_tools::IsTerminal(tap.TerminalFd()));
        demo::Game game(options, view, tap);
        int result = game.Run();
        tap.Stop();
        demo::GameSummary summary = game.Summary();
        vorn_tools::Report(
            tool.Json(),
            {{"rounds", summary.rounds},
             {"as_scripted", result == 0},
             {"coins_in", summary.coinsIn},
             {"coins_paid", summary.coinsPaid},
             {"credits", summary.credits}},
            [&](FILE* out) {
                std::fputs(result == 0 ? "The round went as scripted.\n" : "The round did not go as scripted.\n", out);
            });
        return result == 0 ? 0 : 1;
    });
    return tool.Run(argc, argv);
}
