// The threads that run this process's payout workers, one per running payout.
#ifndef VORN_PAYOUT_WORKER_THREADS_H
#define VORN_PAYOUT_WORKER_THREADS_H

#include <cstdint>

namespace vorn::payout {

// Starts the worker of a claimed device on a thread of its own, at normal
// priority. When no thread can be started the claim is released with
// RESULT_FAILED: a device is never left claimed with no worker.
void StartWorker(int device);

// Starts the worker of a claimed device on a thread of its own; false when no
// thread could be started. Called by StartWorker, through LaunchWorker.
bool StartWorkerThread(int device);

// This process leaves: every running worker ends at its next pass, motor off.
void StopWorkersForDetach();
// The system has ended this process's workers (a process exit on Windows):
// each run is finished from here, motor off, without waiting.
void FinishWorkersAfterThreadsEnded();

// Runs the worker of a claimed device on the board until it ends.
void RunWorkerOnBoard(int device);

}  // namespace vorn::payout

#endif
