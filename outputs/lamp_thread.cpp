#include "outputs/lamp_thread.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "frame/frame.h"
#include "frame/owners.h"
#include "frame/state_lock.h"
#include "outputs/blink_generators.h"
#include "outputs/flash_patterns.h"
#include "outputs/output_modes.h"
#include "platform/platform.h"

namespace vorn::outputs {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kNoThreadId = 0;
constexpr uint32_t kNoThreadHandle = 0xFFFFFFFF;
constexpr uint64_t kTickNs = uint64_t{kLampTickMs} * 1000000u;
// How often a stand-by looks up from its wait to see whether it must stop;
// the seat itself wakes it the moment it falls free.
constexpr uint32_t kStandByPollMs = 20;

using platform::Take;

struct LampThread {
    std::jthread thread;
    std::atomic<uint16_t> seat{frame::kNoSeat};  // this process's owner seat
};

// This process's lamp thread, running the lamps or standing by; changed under
// the state lock. Never destroyed by static destruction: it is joined at
// detach, which runs at process exit.
LampThread* lampThread = nullptr;

struct StartReport {
    uint32_t threadId;
    Take lampSeat;
};

void StoreThreadIdentity(uint32_t id, uint32_t handle) {
    SharedIoState& state = frame::State();
    state.lampThreadId.store(id, kRelaxed);
    state.lampThreadHandle.store(handle, kRelaxed);
}

// Under the state lock, for the thread that holds the lamp seat.
void PutOnRecord(uint32_t threadId, uint16_t processSeat) {
    frame::RecordOwner(frame::kLampSeat, frame::OwnerKind::kLampThread, processSeat);
    frame::State().lampThreadRunning.store(1, kRelaxed);
    StoreThreadIdentity(threadId, threadId);
}

void TakeOffRecord() {
    frame::State().lampThreadRunning.store(0, kRelaxed);
    StoreThreadIdentity(kNoThreadId, kNoThreadHandle);
}

Take StandBy(std::stop_token& stop) {
    while (!stop.stop_requested()) {
        Take take = frame::TakeSeat(frame::kLampSeat, kStandByPollMs);
        if (platform::Got(take)) return take;
    }
    return Take::kBusy;
}

// The lamps, ticking on deadlines, and the machine's owners watched before
// every tick.
void RunLamps(std::stop_token& stop) {
    LampTicker ticker;
    uint64_t deadline = platform::MonotonicNs();
    while (!stop.stop_requested()) {
        frame::CheckOwners();
        ticker.Tick();
        deadline = NextLampDeadline(deadline, platform::MonotonicNs());
        platform::SleepUntilNs(deadline);
    }
}

void LeaveAll(bool ranLamps, LampThread& self) {
    uint16_t seat = self.seat.exchange(frame::kNoSeat);
    frame::StateLockGuard hold;
    if (ranLamps) {
        TakeOffRecord();
        frame::ReleaseOwnerSeat(frame::kLampSeat);
    }
    // The process's duties (the driver's events, say) go to another process.
    frame::ReleaseOwnerSeat(seat, true);
}

void RunLampThread(std::stop_token stop, LampThread& self, std::promise<StartReport> started) {
    platform::TightenCurrentThreadTimers();
    // Refused without the right to raise it: then the thread runs at normal priority.
    platform::RaiseCurrentThreadPriority();
    const uint16_t seat = self.seat.load();
    if (seat != frame::kNoSeat) frame::TakeReservedSeat(seat);
    const uint32_t id = platform::CurrentThreadId();
    Take lampSeat = frame::TryTakeSeat(frame::kLampSeat);
    // Reported before the thread takes any lock: the starter holds the state lock.
    started.set_value({id, lampSeat});
    if (!platform::Got(lampSeat)) {
        lampSeat = StandBy(stop);
        if (platform::Got(lampSeat)) {
            frame::StateLockGuard hold;
            PutOnRecord(id, seat);
        }
    }
    if (platform::Got(lampSeat)) RunLamps(stop);
    LeaveAll(platform::Got(lampSeat), self);
}

}  // namespace

void LampTicker::Tick() {
    ++tick_;
    if (tick_ % 2 == 1) {
        StepGenerators();
        RefreshOutputs();
    }
    if (tick_ == kLampTicksPerCycle) {
        StepFlashPatterns();
        tick_ = 0;
    }
}

uint64_t NextLampDeadline(uint64_t previous, uint64_t now) {
    uint64_t next = previous + kTickNs;
    if (now > next + uint64_t{kLampTicksLateBeforeRestart} * kTickNs) return now + kTickNs;
    return next;
}

bool StartLampThread() {
    if (lampThread) return true;
    auto* self = new LampThread;
    self->seat.store(frame::ReserveOwnerSeat(frame::OwnerKind::kProcess, 0));
    std::promise<StartReport> started;
    std::future<StartReport> report = started.get_future();
    try {
        self->thread = std::jthread(RunLampThread, std::ref(*self), std::move(started));
    } catch (const std::system_error&) {
        frame::ReleaseOwnerSeat(self->seat.load());
        delete self;
        return false;
    }
    lampThread = self;
    StartReport first = report.get();
    if (platform::Got(first.lampSeat)) PutOnRecord(first.threadId, self->seat.load());
    return true;
}

uint16_t LampThreadSeat() {
    frame::StateLockGuard hold;
    return lampThread ? lampThread->seat.load() : frame::kNoSeat;
}

void StopLampThread() {
    LampThread* self;
    {
        frame::StateLockGuard hold;
        self = std::exchange(lampThread, nullptr);
    }
    if (!self) return;
    self->thread.request_stop();
    self->thread.join();
    delete self;
}

void ForgetEndedLampThread() {
    frame::StateLockGuard hold;
    // Its std::jthread is left as it is: destroying it would join.
    LampThread* self = std::exchange(lampThread, nullptr);
    if (!self) return;
    const uint16_t seat = self->seat.exchange(frame::kNoSeat);
    // Unless a stand-by has taken the lamp seat over already.
    if (seat != frame::kNoSeat && frame::RecordedKind(frame::kLampSeat) == frame::OwnerKind::kLampThread &&
        frame::RecordedDatum(frame::kLampSeat) == seat) {
        TakeOffRecord();
        frame::ReleaseOwnerSeat(frame::kLampSeat);
    }
    frame::ReleaseOwnerSeat(seat, true);
}

void OnLampThreadLost(uint32_t, uint16_t) {
    TakeOffRecord();
    if (!lampThread) StartLampThread();
}

}  // namespace vorn::outputs
