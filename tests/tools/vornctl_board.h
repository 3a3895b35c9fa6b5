// What the tests of vornctl on the simulated board share: the hopper and meter
// they wire, and readers of the board and of vornctl's JSON.
#ifndef VORN_TESTS_VORNCTL_BOARD_H
#define VORN_TESTS_VORNCTL_BOARD_H

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/board_hoppers.h"
#include "tool_fixture.h"

namespace vorn::test {

using nlohmann::json;

constexpr int kHopperMotor = 24, kHopperSensor = 10, kMeterOutput = 7;

inline json LastJsonLine(const std::string& text) {
    std::istringstream in(text);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty()) last = line;
    }
    return json::parse(last, nullptr, false);
}

inline std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
}

inline uint32_t BoardMeterCount(int meter) {
    qmxsim_meter_state state{};
    qmxsim_meter_get(meter, &state);
    return state.count;
}

inline qmxsim_hopper_state Hopper() {
    qmxsim_hopper_state state{};
    qmxsim_hopper_get(0, &state);
    return state;
}

// The payout worker polls the exit sensor: a coin shorter than the time the
// worker may be kept off the processor on a loaded machine can pass unseen.
// Where the count must be exact, coins rest on the sensor long enough.
inline void FitHopper(int32_t coins, double perSecond = 10, uint32_t coinMs = 20) {
    FitBoardHopper(0, kHopperMotor, kHopperSensor, {.coins_per_second = perSecond, .coin_ms = coinMs, .coins = coins});
}

}  // namespace vorn::test

#endif
