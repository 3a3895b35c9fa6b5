#include "game.h"

#include <chrono>
#include <string>

#include "cabinet.h"
#include "credits_store.h"
#include "libvorn.h"
#include "sim/qmxsim.h"

namespace demo {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 20;
constexpr int kLatched = 0x4000;
constexpr uint32_t kWinPerPlay = 2;

void Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// Motor output and exit switch must be the ones WireBoard gives the simulated hopper, or the
// library would watch the wrong lines.
PayoutConfig HopperConfig() {
    PayoutConfig config{};
    config.motorOutput = kHopperMotorOutput;
    config.exitSwitch = kHopperExitSwitch;
    config.cycleTime = 30000;
    config.restartDelay = 500;
    config.emptyTimeout = 3000;
    config.minLevelTime = 5;
    config.maxMadeTime = 1000;
    config.pauseTime = 1000;
    return config;
}

}  // namespace

Game::Game(const GameOptions& options, BoardView& view, ConsoleTap& tap) : options_(options), view_(view), tap_(tap) {
    facts_.rounds = options.rounds;
    char name[80] = "";
    qmxsim_board_name(name, sizeof name);
    facts_.boardName = name;
}

int Game::Run() {
    if (!Start()) return 1;
    bool asScripted = true;
    for (int round = 1; options_.rounds == 0 || round <= options_.rounds; ++round) {
        facts_.round = round;
        asScripted = PlayRound() && asScripted;
    }
    asScripted = Verify() && asScripted;
    Finish();
    return asScripted ? 0 : 1;
}

GameSummary Game::Summary() const { return {facts_.round, coinsIn_, coinsPaid_, facts_.credits}; }

bool Game::Start() {
    WireBoard();
    int32_t status = DeviceInit();
    if (status != 0) {
        Show("start", "the board did not open (DeviceInit " + std::to_string(status) + ")");
        return false;
    }
    int32_t banks = 0, size = 0;
    SRAMDetect(&banks, &size);
    facts_.sramBanks = banks;
    facts_.sramBankKiB = size;
    ConfigureLibrary();
    auto stored = LoadCredits();
    // A missing or damaged record counts as 0 credits, and the save below puts a valid one in its
    // place.
    facts_.credits = stored.value_or(0);
    Show("start", stored ? "restored " + std::to_string(*stored) + " credits from SRAM" : "no credits stored yet");
    SaveCredits(facts_.credits);
    return true;
}

void Game::WireBoard() {
    qmxsim_meter_wire(kCoinInMeter, kCoinInMeterOutput, 0);
    qmxsim_meter_wire(kCoinOutMeter, kCoinOutMeterOutput, 0);
    qmxsim_hopper_config hopper{};
    hopper.motor_output = kHopperMotorOutput;
    hopper.sensor_switch = kHopperExitSwitch;
    hopper.coins_per_second = 10.0;
    hopper.coin_ms = 20;
    hopper.coins = 200;
    qmxsim_hopper_configure(kBoardHopper, &hopper);
}

void Game::ConfigureLibrary() {
    MeterEntry coinIn{kCoinInMeterOutput, 1}, coinOut{kCoinOutMeterOutput, 1};
    MeterSet(kCoinInMeter, &coinIn);
    MeterSet(kCoinOutMeter, &coinOut);
    PayoutConfig hopper = HopperConfig();
    PayoutDeviceSet(kHopperDevice, &hopper);
    for (int g = 0; g < 5; ++g) LampFlash(kFlashLampFirst + g, g);
    // Take the latches left from before: a switch made now counts when pressed anew.
    for (int sw : {kCoinSwitch, kStartSwitch, kCollectSwitch}) held_[sw] = ReadSwitch(sw | kLatched) == 1;
}

// True when collect was pressed and the debt was paid in full. A scripted round gives up after 30
// seconds and counts as failed; an interactive one waits without limit.
bool Game::PlayRound() {
    SetAttract(true);
    Show("attract", options_.interactive ? "insert coins (switch 1), start (2), collect (3) with vorn-board"
                                         : "waiting for a player");
    if (!options_.interactive) StartScriptedPlayer();
    bool collected = false, paidInFull = false;
    WaitUntil(
        [&] {
            // Coins go first, so a coin and a start found in the same poll still make a play.
            HandleCoins();
            if (Pressed(kStartSwitch)) Play();
            if (Pressed(kCollectSwitch)) {
                paidInFull = Collect();
                collected = true;
            }
            return collected;
        },
        options_.interactive ? -1 : 30000);
    // Assigning to player_ while it is joinable would terminate the program, so the thread is
    // joined before the next round, after a timeout too.
    if (player_.joinable()) player_.join();
    return collected && paidInFull;
}

// Starting from 0 credits, three coins make 3, the play takes 1 and wins 2, and the collect pays
// 4. Start is pressed after about 2 s and collect after 4.5 s, leaving room for the 1.5 s spin.
void Game::StartScriptedPlayer() {
    player_ = std::thread([] {
        Sleep(800ms);
        for (int coin = 0; coin < 3; ++coin) {
            qmxsim_switch_pulse(kCoinSwitch, 30);  // shorter than a poll gap: latched reading catches it
            Sleep(400ms);
        }
        qmxsim_switch_pulse(kStartSwitch, 60);
        Sleep(2500ms);
        qmxsim_switch_pulse(kCollectSwitch, 60);
    });
}

// A latched reading also reports a switch still held from the last poll, so a
// press is a latched "made" after a reading of "not made".
bool Game::Pressed(int sw) {
    // Readings of open, made, made, open, made give presses at the second and fifth. Ask once per
    // switch and poll: a second call would find held_ already updated and miss the press.
    bool made = ReadSwitch(sw | kLatched) == 1;
    bool press = made && !held_[sw];
    held_[sw] = made;
    return press;
}

void Game::HandleCoins() {
    if (!Pressed(kCoinSwitch)) return;
    ++coinsIn_;
    ++facts_.credits;
    SaveCredits(facts_.credits);
    MeterInc(kCoinInMeter);
    LampOn(kStartLamp);
    Show("credit", "coin in, " + std::to_string(facts_.credits) + " credits");
}

void Game::Play() {
    if (facts_.credits == 0) {
        Show("play", "insert a coin first");
        return;
    }
    --facts_.credits;
    SaveCredits(facts_.credits);
    SetAttract(false);
    Show("play", "spinning...");
    auto end = Clock::now() + 1500ms;
    WaitUntil(
        [&] {
            StepChase();
            return Clock::now() >= end;
        },
        2000);
    facts_.credits += kWinPerPlay;
    SaveCredits(facts_.credits);
    LampFlash(kCollectLamp, 1);
    Show("play", "you win " + std::to_string(kWinPerPlay) + " credits!");
    SetAttract(true);
}

// True when nothing was owed or the payout finished in full. Otherwise only the coins that came
// out are deducted: 4 owed and 3 paid leaves 1 credit in SRAM, and allPaid_ stays false for the
// rest of the run.
bool Game::Collect() {
    LampOff(kCollectLamp);
    uint32_t owed = facts_.credits;
    if (owed == 0) {
        Show("collect", "nothing to collect");
        return true;
    }
    Payout(kHopperDevice, static_cast<uint16_t>(owed));
    PayoutStatusRecord status{};
    WaitUntil(
        [&] {
            bool running = PayoutStatus(kHopperDevice, &status) == 1;
            Show("collect", "paying " + std::to_string(status.paid) + " of " + std::to_string(owed));
            return !running;
        },
        -1);
    MeterAdd(kCoinOutMeter, status.paid);
    coinsPaid_ += status.paid;
    facts_.credits -= status.paid;
    SaveCredits(facts_.credits);
    std::string owedText = std::to_string(status.remaining) + " still owed: please call an attendant";
    switch (status.result) {
        case RESULT_DONE: Show("collect", "paid " + std::to_string(status.paid) + " coins, thank you"); return true;
        case RESULT_EMPTY: Show("collect", "the hopper is empty; " + owedText); break;
        default: Show("collect", "the hopper jammed or its coin sensor failed; " + owedText); break;
    }
    allPaid_ = false;
    return false;
}

bool Game::Verify() {
    // The meter thread pulses at its own pace: wait for the board's meters.
    auto count = [](int meter) {
        qmxsim_meter_state state{};
        qmxsim_meter_get(meter, &state);
        return state.count;
    };
    bool metersMatch = WaitUntil([&] { return count(kCoinInMeter) == coinsIn_ && count(kCoinOutMeter) == coinsPaid_; },
                                 20000);
    qmxsim_hopper_state hopper{};
    qmxsim_hopper_get(kBoardHopper, &hopper);
    bool coinsMatch = hopper.coins_out == coinsPaid_;
    Show("done", "coins in " + std::to_string(coinsIn_) + ", paid " + std::to_string(coinsPaid_) +
                     (metersMatch && coinsMatch ? ": meters and hopper agree" : ": MISMATCH with the board"));
    return metersMatch && coinsMatch && allPaid_;
}

void Game::Finish() {
    SetAttract(false);
    OutputOff(255);
    DeviceDeinit();
    Tick();
}

// Clears the chase lamps on either change, so none stays lit from the mode before. chaseStep_ is
// kept, and the chase goes on from there.
void Game::SetAttract(bool on) {
    attract_ = on;
    for (int i = 0; i < kChaseLampCount; ++i) LampOff(kChaseLampFirst + i);
}

void Game::StepChase() {
    LampOff(kChaseLampFirst + chaseStep_);
    // Step 7 wraps to 0: lamp 8 goes off and lamp 1 comes on.
    chaseStep_ = (chaseStep_ + 1) % kChaseLampCount;
    LampOn(kChaseLampFirst + chaseStep_);
}

// Checks done() before the clock, so it runs at least once and can still succeed at the deadline.
// A negative timeout means no limit.
bool Game::WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
        Tick();
    }
    return true;
}

void Game::Tick() {
    // ticks_ advances in attract mode alone; at 20 ms a tick, the chase moves about every 100 ms.
    if (attract_ && ++ticks_ % 5 == 0) StepChase();
    std::fflush(stdout);  // the library's lines, into the tap
    view_.Draw(facts_, tap_.LastLines());
    Sleep(std::chrono::milliseconds(kTickMs));
}

void Game::Show(const std::string& phase, const std::string& message) {
    facts_.phase = phase;
    facts_.message = message;
    // Drawn at once, so that a message replaced before the next tick still gets printed in plain
    // mode.
    view_.Draw(facts_, tap_.LastLines());
}

}  // namespace demo
