// Exported configuration and status calls of the payout devices. None of them
// takes a lock: each touches single atomic fields only (and a stop wakes the
// waiting workers). A refused configuration writes one trace line.
#include "library/export_guard.h"
#include "libvorn.h"
#include "payout/board_worker_io.h"
#include "payout/payout_devices.h"

using namespace vorn::payout;

int32_t PayoutTableSet(const PayoutConfig* const* configs, int32_t count) {
    VORN_RETURN_UNLESS_READY(0);
    if (count <= 0) return 0;
    if (configs == nullptr) return count;
    int32_t positions = count < kDeviceCount ? count : kDeviceCount;
    // All or nothing: a table with one unusable entry stores none of it.
    for (int32_t i = 0; i < positions; ++i) {
        if (configs[i] != nullptr && !IsUsableConfig(*configs[i])) {
            TraceRefusedConfig(i, *configs[i]);
            return 0;
        }
    }
    for (int32_t i = 0; i < positions; ++i) {
        if (configs[i] != nullptr) ConfigureDevice(i, *configs[i]);
    }
    return count;
}

void PayoutDeviceSet(uint16_t device, const PayoutConfig* config) {
    VORN_RETURN_UNLESS_READY();
    if (config == nullptr || device >= kDeviceCount) return;
    ConfigureDevice(device, *config);
}

void PayoutStop(uint16_t device) {
    VORN_RETURN_UNLESS_READY();
    PayoutDevice* d = ConfiguredDevice(device);
    if (d == nullptr) return;
    d->stopRequest.store(1, std::memory_order_relaxed);
    WakeWaitingWorkers();
}

uint8_t PayoutInProgress(uint16_t device) {
    VORN_RETURN_UNLESS_READY(0);
    PayoutDevice* d = ConfiguredDevice(device);
    return d ? d->status.inProgress.load(std::memory_order_acquire) : 0;
}

uint8_t PayoutStatus(uint16_t device, PayoutStatusRecord* record) {
    VORN_RETURN_UNLESS_READY(0);
    PayoutDevice* d = ConfiguredDevice(device);
    if (d == nullptr) return 0;
    // A null record gets nothing, but the caller still learns whether the payout runs.
    if (record == nullptr) return d->status.inProgress.load(std::memory_order_acquire);
    return d->status.CopyTo(*record);
}
