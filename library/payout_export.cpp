// Starting a payout: claim the device, reset its status, start its worker.
#include "frame/frame.h"
#include "frame/logging.h"
#include "library/export_guard.h"
#include "libvorn.h"
#include "payout/payout_devices.h"
#include "payout/worker_threads.h"

using namespace vorn::payout;

void Payout(uint16_t device, uint16_t count) {
    VORN_RETURN_UNLESS_READY();
    PayoutDevice* d = ConfiguredDevice(device);
    if (d == nullptr) return;
    // The claim is the only guard against a double start: of two concurrent
    // calls for one device, exactly one gets it.
    uint8_t idle = 0;
    if (!d->status.inProgress.compare_exchange_strong(idle, 1, std::memory_order_acq_rel)) return;
    constexpr auto kRelaxed = std::memory_order_relaxed;
    d->status.requested.store(count, kRelaxed);
    d->status.remaining.store(count, kRelaxed);
    d->status.paid.store(0, kRelaxed);
    d->status.reserved.store(0, kRelaxed);
    d->status.deviceIndex.store(device, kRelaxed);
    d->stopRequest.store(0, kRelaxed);
    // Before any DeviceInit the switch image never moves: the exit sensor
    // would see no coin, and the hopper would run until the empty timeout.
    if (vorn::frame::State().deviceOpen.load(kRelaxed) == 0) {
        vorn::frame::LogTrace("Payout %u refused: the device is not open\n", static_cast<unsigned>(device));
        d->status.result.store(RESULT_FAILED, kRelaxed);
        d->status.inProgress.store(0, std::memory_order_release);
        return;
    }
    StartWorker(device);
}
