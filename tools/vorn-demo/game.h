// The demo game: attract mode, coins in, a play, a collect paid from the hopper.
#ifndef VORN_DEMO_GAME_H
#define VORN_DEMO_GAME_H

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include "board_view.h"
#include "console_tap.h"

namespace demo {

struct GameSummary {
    int rounds = 0;  // rounds played
    uint32_t coinsIn = 0;
    uint32_t coinsPaid = 0;
    uint32_t credits = 0;
};

struct GameOptions {
    int rounds = 1;  // 0: forever
    bool interactive = false;
};

class Game {
public:
    Game(const GameOptions& options, BoardView& view, ConsoleTap& tap);
    // Plays the rounds; the exit code: 0 when every round went as scripted.
    int Run();
    GameSummary Summary() const;

private:
    bool Start();
    void WireBoard();
    void ConfigureLibrary();
    bool PlayRound();
    void StartScriptedPlayer();
    void HandleCoins();
    bool Pressed(int sw);
    void Play();
    bool Collect();
    bool Verify();
    void Finish();

    void SetAttract(bool on);
    void StepChase();
    // Keeps the board animated and the view drawn until done() or the timeout.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs);
    void Tick();
    void Show(const std::string& phase, const std::string& message);

    GameOptions options_;
    BoardView& view_;
    ConsoleTap& tap_;
    GameFacts facts_;
    std::thread player_;
    uint32_t coinsIn_ = 0;
    uint32_t coinsPaid_ = 0;
    bool allPaid_ = true;
    int chaseStep_ = 0;
    int ticks_ = 0;
    bool attract_ = false;
    std::map<int, bool> held_;  // switch -> made at the last latched reading
};

}  // namespace demo

#endif
