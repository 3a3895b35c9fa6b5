// The payout worker's view of the real board: the tick counter, ReadSwitch
// with the input's change counters, OutputOn/OutputOff, the console, and the
// input image's change sequence to wait on.
#ifndef VORN_PAYOUT_BOARD_WORKER_IO_H
#define VORN_PAYOUT_BOARD_WORKER_IO_H

#include "frame/owners.h"
#include "payout/payout_worker.h"

namespace vorn::payout {

// Each switch read and each output change takes the state lock for its own
// duration; the worker holds no lock between them, and none while it waits.
// The motor output is claimed (outputs/output_owners.h) from its switch-on to
// its switch-off, and the claim renewed at every pass. A worker that cannot
// get the state lock within its patience while its motor runs (a frozen
// process holds it) switches the motor off through the driver alone.
class BoardWorkerIo final : public WorkerIo {
public:
    uint64_t Now() override;
    SensorReading ReadSensor(uint16_t code) override;
    bool OutputOn(uint16_t output) override;
    void OutputOff(uint16_t output) override;
    void Console(const char* line) override;
    uint32_t WakeSequence() override;
    void WaitForWake(uint32_t seen, uint64_t dueTick) override;
    bool KeepMotorClaim() override;
    uint32_t MotorRenewMs() override;

private:
    frame::OwnerClaim motorClaim_;
};

// Wakes every waiting worker of every process, so that each looks again (at
// a stop request, at the process's exit).
void WakeWaitingWorkers();

}  // namespace vorn::payout

#endif
