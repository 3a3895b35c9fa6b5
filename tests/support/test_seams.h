// The test build's seams: the library's sleeps and thread starts, steerable
// per process. Set them while no thread that uses them runs; null or empty
// restores the system's own.
#ifndef VORN_TESTS_SUPPORT_TEST_SEAMS_H
#define VORN_TESTS_SUPPORT_TEST_SEAMS_H

#include <cstdint>
#include <functional>
#include <thread>

namespace vorn::test {

using CycleSleep = void (*)(uint32_t ms);
using ThreadStarter = std::thread (*)(void (*body)(void*));
using WorkerLauncher = std::function<bool(int device)>;

// The meter thread's sleeps between pulse-on and pulse-off passes.
void SetMeterCycleSleep(CycleSleep sleep);
// How the meter thread is started.
void SetMeterThreadStarter(ThreadStarter starter);
// How a payout worker is launched; true from the launcher means it will run.
void SetPayoutWorkerLauncher(WorkerLauncher launcher);

}  // namespace vorn::test

#endif
