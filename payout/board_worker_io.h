// The payout worker's view of the real board: the tick counter, ReadSwitch,
// OutputOn/OutputOff, the system's sleep and the console.
#ifndef VORN_PAYOUT_BOARD_WORKER_IO_H
#define VORN_PAYOUT_BOARD_WORKER_IO_H

#include "payout/payout_worker.h"

namespace vorn::payout {

// Each switch read and each output change takes the state lock for its own
// duration; the worker holds no lock between them. The motor output is
// claimed (outputs/output_owners.h) from its switch-on to its switch-off.
class BoardWorkerIo final : public WorkerIo {
public:
    uint64_t Now() override;
    uint8_t ReadSwitch(uint16_t code) override;
    void OutputOn(uint16_t output) override;
    void OutputOff(uint16_t output) override;
    void SleepOneMs() override;
    void Console(const char* line) override;

private:
    uint16_t motorClaim_ = 0xFFFF;  // frame::kNoSeat
};

}  // namespace vorn::payout

#endif
