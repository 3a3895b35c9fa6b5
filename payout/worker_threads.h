// The threads that run this process's payout workers, one per running payout.
#ifndef VORN_PAYOUT_WORKER_THREADS_H
#define VORN_PAYOUT_WORKER_THREADS_H

#include <cstdint>
#include <functional>

namespace vorn::payout {

// Starts the worker of a claimed device on a thread of its own, at normal
// priority. When no thread can be started the claim is released with
// RESULT_FAILED: a device is never left claimed with no worker.
void StartWorker(int device);

// Starts the worker of `device` some other way (tests); true if it will run.
// An empty function restores the threads.
using WorkerLauncher = std::function<bool(int device)>;
void SetWorkerLauncherForTesting(WorkerLauncher launcher);

// Runs the worker of a claimed device on the board until it ends.
void RunWorkerOnBoard(int device);

}  // namespace vorn::payout

#endif
