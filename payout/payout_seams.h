// How a claimed device's worker gets going. The shipped library's definition
// (payout_seams.cpp) starts its thread; the test build links one that tests
// can steer instead.
#ifndef VORN_PAYOUT_PAYOUT_SEAMS_H
#define VORN_PAYOUT_PAYOUT_SEAMS_H

namespace vorn::payout {

// Launches the worker of a claimed device; false when it will not run.
bool LaunchWorker(int device);

}  // namespace vorn::payout

#endif
