#include "payout/worker_threads.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame/library.h"
#include "libvorn.h"
#include "payout/board_worker_io.h"
#include "payout/payout_devices.h"
#include "platform/platform.h"

namespace vorn::payout {
namespace {

// Never destroyed: the threads are joined by the detach, which may run from
// the library's own destructor after static objects have gone.
struct WorkerThreads {
    std::mutex mutex;
    std::thread threads[kDeviceCount];
    WorkerLauncher launcher;
};

WorkerThreads& Threads() {
    static auto* threads = new WorkerThreads;
    return *threads;
}

// Set while the process detaches: every worker ends at its next pass.
std::atomic<bool> gProcessExit{false};

void ReleaseClaim(int device) {
    StatusFields& status = Device(device).status;
    status.result.store(RESULT_FAILED, std::memory_order_relaxed);
    status.inProgress.store(0, std::memory_order_release);
}

bool StartThread(WorkerThreads& threads, int device) {
    std::thread& slot = threads.threads[device];
    // The device's previous worker has released its claim and is about to return.
    if (slot.joinable()) slot.join();
    try {
        slot = std::thread(RunWorkerOnBoard, device);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace

void RunWorkerOnBoard(int device) {
    platform::TightenCurrentThreadTimers();
    BoardWorkerIo io;
    PayoutWorker(Device(device), io, &gProcessExit).Run();
}

void StartWorker(int device) {
    WorkerThreads& threads = Threads();
    std::lock_guard hold(threads.mutex);
    bool started = threads.launcher ? threads.launcher(device) : StartThread(threads, device);
    if (!started) ReleaseClaim(device);
}

void SetWorkerLauncherForTesting(WorkerLauncher launcher) {
    WorkerThreads& threads = Threads();
    std::lock_guard hold(threads.mutex);
    threads.launcher = std::move(launcher);
}

void StopWorkersForDetach() {
    WorkerThreads& threads = Threads();
    std::lock_guard hold(threads.mutex);
    gProcessExit.store(true, std::memory_order_release);
    for (std::thread& thread : threads.threads) {
        if (thread.joinable()) thread.join();
    }
    gProcessExit.store(false, std::memory_order_release);
}

}  // namespace vorn::payout
