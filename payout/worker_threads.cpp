#include "payout/worker_threads.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame/owners.h"
#include "libvorn.h"
#include "payout/board_worker_io.h"
#include "payout/payout_devices.h"
#include "payout/payout_seams.h"
#include "platform/platform.h"

namespace vorn::payout {
namespace {

// Never destroyed: the threads are joined by the detach, which may run from
// the library's own destructor after static objects have gone.
struct WorkerThreads {
    std::mutex mutex;
    std::thread threads[kDeviceCount];
};

WorkerThreads& Threads() {
    static auto* threads = new WorkerThreads;
    return *threads;
}

// Set while the process detaches: every worker ends at its next pass.
std::atomic<bool> gProcessExit{false};

// A worker with its board, on the heap rather than its thread's stack, so that
// an exit which ended the thread can still finish the run.
struct RunningWorker {
    explicit RunningWorker(int device) : worker(Device(device), io, &gProcessExit) {}
    BoardWorkerIo io;
    PayoutWorker worker;
};

// Each device's running worker of this process; null before it is built and
// after it has ended. `gStarting` covers the claim from its launch until the
// worker is published.
std::atomic<RunningWorker*> gRunning[kDeviceCount];
std::atomic<bool> gStarting[kDeviceCount];

void ReleaseClaim(int device) {
    StatusFields& status = Device(device).status;
    status.result.store(RESULT_FAILED, std::memory_order_relaxed);
    status.inProgress.store(0, std::memory_order_release);
}

}  // namespace

bool StartWorkerThread(int device) {
    std::thread& slot = Threads().threads[device];
    // The device's previous worker has released its claim and is about to return.
    if (slot.joinable()) slot.join();
    try {
        slot = std::thread(RunWorkerOnBoard, device);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void RunWorkerOnBoard(int device) {
    platform::TightenCurrentThreadTimers();
    auto* running = new RunningWorker(device);
    gRunning[device].store(running, std::memory_order_release);
    gStarting[device].store(false, std::memory_order_release);
    running->worker.Run();
    gRunning[device].store(nullptr, std::memory_order_release);
    delete running;
}

void StartWorker(int device) {
    // A motor left running by a process that died goes off before this one runs.
    frame::CheckOwners();
    WorkerThreads& threads = Threads();
    std::lock_guard hold(threads.mutex);
    gStarting[device].store(true, std::memory_order_release);
    bool started = LaunchWorker(device);
    if (!started) {
        gStarting[device].store(false, std::memory_order_release);
        ReleaseClaim(device);
    }
}

void StopWorkersForDetach() {
    WorkerThreads& threads = Threads();
    std::lock_guard hold(threads.mutex);
    gProcessExit.store(true, std::memory_order_release);
    WakeWaitingWorkers();
    for (std::thread& thread : threads.threads) {
        if (thread.joinable()) thread.join();
    }
    gProcessExit.store(false, std::memory_order_release);
}

// The system has ended this process's workers wherever they were: each run of
// this process is finished from here, motor off (a run that had ended is left
// as it is). A claim whose worker never got going is released as a failure.
// Only this process's own runs are touched: another process's worker may be
// paying out on any device. Takes no lock of this file: an ended host thread
// may have held it.
void FinishWorkersAfterThreadsEnded() {
    for (int device = 0; device < kDeviceCount; ++device) {
        if (RunningWorker* running = gRunning[device].load(std::memory_order_acquire)) {
            running->worker.FinishAfterThreadEnded();
        } else if (gStarting[device].load(std::memory_order_acquire)) {
            ReleaseClaim(device);
        }
    }
}

}  // namespace vorn::payout
