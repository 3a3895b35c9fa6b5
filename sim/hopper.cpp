#include "sim/hopper.h"

#include <algorithm>
#include <cmath>

#include "sim/inputs.h"

namespace qmxsim {

namespace {
constexpr double kMaxCoinsPerSecond = 10000.0;

uint64_t CoinPeriodNs(const Hopper& hopper) {
    // At 4 coins per second this gives 250,000,000 ns. A period of 0 would make a coin due again
    // at the instant the last one left, and RunDue would never finish.
    return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(1e9 / hopper.config.coins_per_second)));
}

uint64_t CoinOnSensorNs(const Hopper& hopper) { return uint64_t{hopper.config.coin_ms} * kNsPerMs; }

bool MotorWanted(const Board& board, const Hopper& hopper) {
    bool output_on = (board.outputs.word & (1u << (hopper.config.motor_output - 1))) != 0;
    return output_on != (hopper.config.motor_active_low != 0);
}

// A negative coins_left means bottomless, hence the test against 0 rather than for a positive
// count.
bool CanDispense(const Hopper& hopper) { return hopper.motor_on && !hopper.jammed && hopper.coins_left != 0; }

bool SensorMade(const Hopper& hopper) { return hopper.jammed || hopper.coin_resting || hopper.coin_on_sensor; }

void ClearSchedule(Hopper& hopper) {
    // NextDue takes the smallest of these, so an idle time has to be kNever; a zero would read as
    // already due.
    hopper.next_coin_ns = hopper.release_ns = hopper.bounce_open_ns = hopper.bounce_made_ns = kNever;
}

// Stops the way to the next coin, remembering how far it got.
void PauseProgress(Hopper& hopper, uint64_t now) {
    if (hopper.next_coin_ns == kNever) return;
    uint64_t period = CoinPeriodNs(hopper);
    // With a period of 250 ms and a coin due at 1000 ms, stopping at 900 ms keeps 150 ms of
    // progress; a restart at 2000 ms then brings the coin at 2100 ms.
    hopper.progress_ns = period - std::min(period, hopper.next_coin_ns - now);
    hopper.next_coin_ns = kNever;
}

void Reschedule(Hopper& hopper, uint64_t now) {
    if (!CanDispense(hopper)) {
        PauseProgress(hopper, now);
        return;
    }
    // A coin already on its way keeps its time, so a repeated call does not delay it.
    if (hopper.next_coin_ns != kNever) return;
    uint64_t period = CoinPeriodNs(hopper);
    hopper.next_coin_ns = now + (period - std::min(period, hopper.progress_ns));
}

void HoldSensorUntil(Hopper& hopper, uint64_t until) {
    hopper.coin_on_sensor = 1;
    hopper.release_ns = hopper.release_ns == kNever ? until : std::max(hopper.release_ns, until);
}

void CoinArrives(Hopper& hopper, uint64_t now) {
    // The cap of a third lets the contact close again before the release. Chatter of 10 ms with a
    // 30 ms coin opens the sensor after 5 ms, makes it again after 10 ms and releases it after 30
    // ms.
    uint64_t bounce = std::min<uint64_t>(hopper.chatter_ms * kNsPerMs / 2, CoinOnSensorNs(hopper) / 3);
    bool sensor_was_open = !SensorMade(hopper) && hopper.bounce_made_ns == kNever;
    hopper.bounce_made_ns = kNever;  // a coin already bouncing there is now held made
    if (sensor_was_open && bounce > 0) {
        hopper.bounce_open_ns = now + bounce;
        hopper.bounce_made_ns = now + 2 * bounce;
    }
    HoldSensorUntil(hopper, now + CoinOnSensorNs(hopper));
}

void CoinLeavesHopper(Hopper& hopper, uint64_t now) {
    if (hopper.coins_left > 0) --hopper.coins_left;
    ++hopper.coins_out;
    hopper.progress_ns = 0;
    // Reschedule leaves a pending time alone, so the spent one has to go first. RunDue passes the
    // due time as `now`, which keeps coins evenly spaced even when it runs late.
    hopper.next_coin_ns = kNever;
    CoinArrives(hopper, now);
    Reschedule(hopper, now);
}

void MotorStarts(Hopper& hopper, uint64_t now) {
    hopper.motor_on = 1;
    hopper.motor_on_since_ns = now;
    if (hopper.coin_resting) {
        // The resting coin is pushed off the sensor by the first movement.
        hopper.coin_resting = 0;
        ++hopper.coins_out;
        HoldSensorUntil(hopper, now + CoinOnSensorNs(hopper));
    }
    Reschedule(hopper, now);
}

void MotorStops(Hopper& hopper, uint64_t now) {
    hopper.motor_run_ns += now - hopper.motor_on_since_ns;
    hopper.motor_on = 0;
    PauseProgress(hopper, now);
}

uint64_t NextDue(const Hopper& hopper) {
    return std::min({hopper.next_coin_ns, hopper.release_ns, hopper.bounce_open_ns, hopper.bounce_made_ns});
}

// Runs one hopper's changes due at `now`, earliest first.
void RunDue(Hopper& hopper, uint64_t now) {
    // Each step clears the time it handled or moves it on, so the loop ends. On a tie the release
    // goes first and the coin last, so a coin arriving just as the previous one leaves can find
    // the sensor open and bounce.
    while (NextDue(hopper) <= now) {
        uint64_t due = NextDue(hopper);
        if (hopper.release_ns == due) {
            hopper.coin_on_sensor = 0;
            hopper.release_ns = hopper.bounce_open_ns = hopper.bounce_made_ns = kNever;
        } else if (hopper.bounce_open_ns == due) {
            hopper.coin_on_sensor = 0;
            hopper.bounce_open_ns = kNever;
        } else if (hopper.bounce_made_ns == due) {
            hopper.coin_on_sensor = 1;
            hopper.bounce_made_ns = kNever;
        } else {
            CoinLeavesHopper(hopper, due);
        }
    }
}
}  // namespace

void HoppersReset(Board& board) {
    for (Hopper& hopper : board.hoppers) {
        hopper = Hopper{};
        ClearSchedule(hopper);
    }
}

// ConfigureHopper does not check its config, so this has to pass first; a motor_output of 0, for
// example, would give MotorWanted an invalid shift.
bool IsValidHopperConfig(const qmxsim_hopper_config& config) {
    return config.motor_output >= 1 && config.motor_output <= 32 && config.sensor_switch >= 1 &&
           config.sensor_switch <= 32 && std::isfinite(config.coins_per_second) && config.coins_per_second > 0 &&
           config.coins_per_second <= kMaxCoinsPerSecond && config.coin_ms > 0 &&
           config.coins >= QMXSIM_HOPPER_BOTTOMLESS;
}

void ConfigureHopper(Board& board, int index, const qmxsim_hopper_config& config, uint64_t now) {
    Hopper& hopper = board.hoppers[index];
    hopper = Hopper{};
    ClearSchedule(hopper);
    hopper.fitted = 1;
    hopper.config = config;
    hopper.coins_left = config.coins;
    if (MotorWanted(board, hopper)) MotorStarts(hopper, now);
    UpdateContacts(board, now);
}

void RemoveHopper(Board& board, int index, uint64_t now) {
    Hopper& hopper = board.hoppers[index];
    hopper = Hopper{};
    ClearSchedule(hopper);
    UpdateContacts(board, now);
}

void FillHopper(Board& board, int index, int32_t coins, uint64_t now) {
    Hopper& hopper = board.hoppers[index];
    hopper.coins_left = coins;
    Reschedule(hopper, now);
}

bool SetHopperFault(Board& board, int index, int fault, uint32_t value, uint64_t now) {
    Hopper& hopper = board.hoppers[index];
    switch (fault) {
        case QMXSIM_HOPPER_JAM:
            hopper.jammed = value != 0;
            Reschedule(hopper, now);
            break;
        case QMXSIM_HOPPER_COIN_AT_START:
            if (value != 0 && hopper.motor_on) {
                ++hopper.coins_out;  // a running motor takes the coin along at once
                HoldSensorUntil(hopper, now + CoinOnSensorNs(hopper));
            } else {
                hopper.coin_resting = value != 0;
            }
            break;
        case QMXSIM_HOPPER_CHATTER: hopper.chatter_ms = value; break;
        default: return false;
    }
    UpdateContacts(board, now);
    return true;
}

qmxsim_hopper_state HopperState(const Board& board, int index, uint64_t now) {
    const Hopper& hopper = board.hoppers[index];
    qmxsim_hopper_state state{};
    state.fitted = hopper.fitted;
    state.motor_on = hopper.motor_on;
    state.sensor_made = SensorMade(hopper);
    state.jammed = hopper.jammed;
    state.coin_resting = hopper.coin_resting;
    state.chatter_ms = hopper.chatter_ms;
    state.coins_out = hopper.coins_out;
    state.coins_left = hopper.coins_left;
    state.motor_run_ns = hopper.motor_run_ns + (hopper.motor_on ? now - hopper.motor_on_since_ns : 0);
    state.config = hopper.config;
    return state;
}

void HoppersOnOutputChange(Board& board, uint64_t now) {
    for (Hopper& hopper : board.hoppers) {
        if (!hopper.fitted) continue;
        bool wanted = MotorWanted(board, hopper);
        if (wanted == (hopper.motor_on != 0)) continue;
        if (wanted) {
            MotorStarts(hopper, now);
        } else {
            MotorStops(hopper, now);
        }
    }
}

uint64_t HoppersNextDue(const Board& board) {
    uint64_t due = kNever;
    for (const Hopper& hopper : board.hoppers) {
        if (hopper.fitted) due = std::min(due, NextDue(hopper));
    }
    return due;
}

void RunHoppersDue(Board& board, uint64_t now) {
    bool ran = false;
    for (Hopper& hopper : board.hoppers) {
        if (!hopper.fitted || NextDue(hopper) > now) continue;
        RunDue(hopper, now);
        ran = true;
    }
    if (ran) UpdateContacts(board, now);
}

uint32_t HopperSensorLevels(const Board& board) {
    uint32_t levels = 0xFFFFFFFFu;
    for (const Hopper& hopper : board.hoppers) {
        // Hoppers that share a switch pull it low as soon as one of them has its sensor made.
        if (hopper.fitted && SensorMade(hopper)) levels &= ~(1u << (hopper.config.sensor_switch - 1));
    }
    return levels;
}

}  // namespace qmxsim
