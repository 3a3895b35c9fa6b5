// The seams of the library's layers as the test build defines them: each
// does what the shipped library's does unless a test has put its own in.
#include "tests/support/test_seams.h"

#include <atomic>
#include <mutex>

#include "meters/meter_seams.h"
#include "payout/payout_seams.h"
#include "payout/worker_threads.h"
#include "platform/platform.h"

namespace vorn::test {
namespace {

std::atomic<CycleSleep> meterSleep{nullptr};
std::atomic<ThreadStarter> meterStarter{nullptr};

struct Launcher {
    std::mutex mutex;
    WorkerLauncher launch;
};

Launcher& PayoutLauncher() {
    static auto* launcher = new Launcher;  // outlives the detach at exit
    return *launcher;
}

}  // namespace

void SetMeterCycleSleep(CycleSleep sleep) { meterSleep.store(sleep); }
void SetMeterThreadStarter(ThreadStarter starter) { meterStarter.store(starter); }

void SetPayoutWorkerLauncher(WorkerLauncher launcher) {
    std::lock_guard hold(PayoutLauncher().mutex);
    PayoutLauncher().launch = std::move(launcher);
}

}  // namespace vorn::test

namespace vorn::meters {

void SleepInCycle(uint32_t ms) {
    test::CycleSleep sleep = test::meterSleep.load();
    sleep ? sleep(ms) : platform::SleepMs(ms);
}

std::thread StartThreadOf(void (*body)(void*)) {
    test::ThreadStarter starter = test::meterStarter.load();
    return starter ? starter(body) : std::thread(body, nullptr);
}

}  // namespace vorn::meters

namespace vorn::payout {

bool LaunchWorker(int device) {
    test::WorkerLauncher launch;
    {
        std::lock_guard hold(test::PayoutLauncher().mutex);
        launch = test::PayoutLauncher().launch;
    }
    return launch ? launch(device) : StartWorkerThread(device);
}

}  // namespace vorn::payout
