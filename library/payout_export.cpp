// Starting a payout: claim the device, reset its status, start its worker.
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
    StartWorker(device);
}
