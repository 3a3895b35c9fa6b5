/*
 * Forwards a worker launch to the thread starter.
 */
#include "payout/payout_seams.h"

#include "payout/worker_threads.h"

namespace vorn::payout {

// Runs under StartWorker's lock; on false StartWorker releases the claim.
bool LaunchWorker(int device) { return StartWorkerThread(device); }

}  // namespace vorn::payout
