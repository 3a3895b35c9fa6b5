#include "outputs/lamp_thread.h"

#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "frame/frame.h"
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

// This process's lamp thread; changed under the state lock. Never destroyed
// by static destruction: it is joined at detach, which runs at process exit.
std::jthread* lampThread = nullptr;

void RunLampThread(std::stop_token stop, std::promise<uint32_t> started) {
    platform::TightenCurrentThreadTimers();
    // Refused without the right to raise it: then the thread runs at normal priority.
    platform::RaiseCurrentThreadPriority();
    started.set_value(platform::CurrentThreadId());
    const SharedIoState& state = frame::State();
    LampTicker ticker;
    while (!stop.stop_requested() && state.lampThreadRunning.load(kRelaxed)) {
        ticker.Tick();
        platform::SleepMs(kLampTickMs);
    }
}

void StoreThreadIdentity(uint32_t id, uint32_t handle) {
    SharedIoState& state = frame::State();
    state.lampThreadId.store(id, kRelaxed);
    state.lampThreadHandle.store(handle, kRelaxed);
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

void StartLampThread() {
    SharedIoState& state = frame::State();
    // Set before the thread exists: it runs only while the flag is set.
    state.lampThreadRunning.store(1, kRelaxed);
    std::promise<uint32_t> started;
    std::future<uint32_t> threadId = started.get_future();
    try {
        lampThread = new std::jthread(RunLampThread, std::move(started));
    } catch (const std::system_error&) {
        state.lampThreadRunning.store(0, kRelaxed);
        return;
    }
    // The thread reports its id before it takes any lock.
    uint32_t id = threadId.get();
    StoreThreadIdentity(id, id);
}

void StopLampThread() {
    std::jthread* thread;
    {
        frame::StateLockGuard hold;
        thread = std::exchange(lampThread, nullptr);
    }
    if (!thread) return;
    thread->request_stop();
    thread->join();
    delete thread;
    // Cleared only now: until the old thread has ended no other may start.
    frame::StateLockGuard hold;
    StoreThreadIdentity(kNoThreadId, kNoThreadHandle);
    frame::State().lampThreadRunning.store(0, kRelaxed);
}

void ForgetEndedLampThread() {
    frame::StateLockGuard hold;
    // Its std::jthread is left as it is: destroying it would join.
    if (!std::exchange(lampThread, nullptr)) return;
    StoreThreadIdentity(kNoThreadId, kNoThreadHandle);
    frame::State().lampThreadRunning.store(0, kRelaxed);
}

}  // namespace vorn::outputs
