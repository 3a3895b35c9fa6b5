#include "device/device_startup.h"

#include "device/driver_requests.h"
#include "device/event_receiver.h"
#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "inputs/input_config.h"
#include "outputs/output_startup.h"

namespace vorn::device {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Device start-up and shutdown hold the driver lock across their requests,
// taken after the state lock and let go before it.
class DriverLockGuard {
public:
    DriverLockGuard() { frame::AcquireDriverLock(); }
    ~DriverLockGuard() { frame::ReleaseDriverLock(); }
    DriverLockGuard(const DriverLockGuard&) = delete;
    DriverLockGuard& operator=(const DriverLockGuard&) = delete;
};

// The first start-up's device part: 0, 1 open refused, 2 registration refused.
int32_t OpenAndRegister(bool& registered) {
    int32_t result = OpenDevice() ? kInitDone : kInitOpenFailed;
    registered = RegisterEvents();
    if (registered) return result;
    // Refused: not to be sent again until a close.
    ForgetReceiver();
    return kInitRegistrationFailed;
}

// Said where the game's developer and the technician look; its payouts and
// meter additions are refused meanwhile.
int32_t ReportUnguarded() {
    frame::LogStderr("LibVorn: DeviceInit: no owner seat is free for this process (%u in use on the machine)\n",
                     platform::kOwnerSeatCount);
    frame::LogTrace("DeviceInit: no owner seat is free for this process \r\n");
    return kInitUnguarded;
}

}  // namespace

int32_t InitDevice() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard stateHold;
    DriverLockGuard driverHold;
    // What processes that died left (a lamp thread, a registration) is
    // repaired before it is believed.
    frame::CheckOwners();
    int32_t result = kInitDone;
    bool registered = false;
    if (!state.deviceOpen.load(kRelaxed)) {
        // Until its receiver is on record, whoever finds this start-up dead
        // does again what it may have left undone.
        OweStartUp();
        result = OpenAndRegister(registered);
    }
    inputs::StartInputs();
    NoteInputsStarted();
    if (!outputs::StartOutputs()) result = ReportUnguarded();
    // With its lamp thread started, this process can be told apart once gone.
    if (registered) RecordThisProcessAsReceiver();
    // Events a receiver that died, or a start-up cut short, left to take.
    TakeOverEventsIfLost();
    return result;
}

int32_t DeinitDevice() {
    SharedIoState& state = frame::State();
    frame::StateLockGuard stateHold;
    DriverLockGuard driverHold;
    if (!state.deviceOpen.load(kRelaxed)) return 0;
    int32_t result = 0;
    if (SendDeviceRequest(DEVICE_OP_CLOSE) != 0) {
        frame::LogTrace("Please Check Device Driver \r\n");
        result = 1;
    }
    state.deviceOpen.store(0, kRelaxed);
    ForgetReceiver();
    return result;
}

}  // namespace vorn::device
