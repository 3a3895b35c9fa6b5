// A payout worker's world for tests: a clock that moves only when told, an
// exit sensor set by the test, and a journal of console lines and motor
// switches in the order the worker made them.
#ifndef VORN_TESTS_PAYOUT_SCRIPTED_BOARD_H
#define VORN_TESTS_PAYOUT_SCRIPTED_BOARD_H

#include <string>
#include <vector>

#include "payout/payout_worker.h"

namespace vorn::test {

class ScriptedBoard : public payout::WorkerIo {
public:
    uint64_t now = 10'000;
    bool made = false;
    uint16_t lastSwitchCode = 0;
    std::vector<std::string> journal;

    uint64_t Now() override { return now; }
    uint8_t ReadSwitch(uint16_t code) override {
        lastSwitchCode = code;
        return made ? 1 : 0;
    }
    void OutputOn(uint16_t output) override { journal.push_back("motor on " + std::to_string(output)); }
    void OutputOff(uint16_t output) override { journal.push_back("motor off " + std::to_string(output)); }
    void SleepOneMs() override { ++now; }
    void Console(const char* line) override { journal.emplace_back(line); }
};

}  // namespace vorn::test

#endif
