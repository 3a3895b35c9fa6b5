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

    // The sensor input's change counters and the tick of its last change. A
    // reading that finds `made` changed counts the change, at the reading's
    // tick; tests may also move them themselves.
    uint32_t madeEdges = 0;
    uint32_t openEdges = 0;
    uint64_t changeTick = 0;
    // A latched reading that caught a closure: the next reading says made,
    // whatever the level, and re-arms.
    bool latchedMade = false;

    // Coins that come and go at the sensor between two readings: the
    // counters see them, the level does not.
    void PassUnseen(uint32_t coins) {
        madeEdges += coins;
        openEdges += coins;
        changeTick = now;
    }
    // The sensor changes to `level` at tick `at` (not later than now).
    void ChangeAt(bool level, uint64_t at) {
        CountChange(level);
        changeTick = at;
    }

    uint64_t Now() override { return now; }
    payout::SensorReading ReadSensor(uint16_t code) override {
        lastSwitchCode = code;
        if (made != counted_) {
            CountChange(made);
            changeTick = now;
        }
        bool reads = made || latchedMade;
        latchedMade = false;
        return {reads, true, made, madeEdges, openEdges, changeTick};
    }
    bool OutputOn(uint16_t output) override {
        journal.push_back("motor on " + std::to_string(output));
        return true;
    }
    void OutputOff(uint16_t output) override { journal.push_back("motor off " + std::to_string(output)); }
    void Console(const char* line) override { journal.emplace_back(line); }
    uint32_t WakeSequence() override { return 0; }
    void WaitForWake(uint32_t, uint64_t) override {}

private:
    void CountChange(bool level) {
        made = level;
        (level ? madeEdges : openEdges) += 1;
        counted_ = level;
    }
    bool counted_ = false;
};

}  // namespace vorn::test

#endif
