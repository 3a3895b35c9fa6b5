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

    // Coins that come and go at the sensor between two readings: the
    // counters see them, the level does not.
    void PassUnseen(uint32_t coins) {
        madeEdges_ += coins;
        openEdges_ += coins;
    }

    uint64_t Now() override { return now; }
    // The counters follow the level the test sets, as the board's would; a
    // change counts from the reading that finds it.
    payout::SensorReading ReadSensor(uint16_t code) override {
        lastSwitchCode = code;
        if (made != counted_) {
            (made ? madeEdges_ : openEdges_) += 1;
            changeTick_ = now;
        }
        counted_ = made;
        return {made, true, made, madeEdges_, openEdges_, changeTick_};
    }
    void OutputOn(uint16_t output) override { journal.push_back("motor on " + std::to_string(output)); }
    void OutputOff(uint16_t output) override { journal.push_back("motor off " + std::to_string(output)); }
    void Console(const char* line) override { journal.emplace_back(line); }
    uint32_t WakeSequence() override { return 0; }
    void WaitForWake(uint32_t, uint64_t) override {}

private:
    bool counted_ = false;
    uint32_t madeEdges_ = 0;
    uint32_t openEdges_ = 0;
    uint64_t changeTick_ = 0;
};

}  // namespace vorn::test

#endif
