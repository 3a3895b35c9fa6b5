// The lamp thread: one per machine, in the process whose device start-up
// started it. Every 5 ms tick it advances the blink generators and refreshes
// the outputs on odd ticks, and steps the flash patterns once per 25 ticks.
//
// While it runs, `lampThreadRunning` is set and the shared block holds its
// identity: `lampThreadId` and `lampThreadHandle` both hold its system-wide
// thread id (a POSIX thread has no handle that means anything outside its
// process). When it stops, or when its start failed, the flag is clear and
// the two fields are back at 0 and 0xFFFFFFFF, the values that mean no thread.
#ifndef VORN_OUTPUTS_LAMP_THREAD_H
#define VORN_OUTPUTS_LAMP_THREAD_H

#include <cstdint>

namespace vorn::outputs {

constexpr uint32_t kLampTickMs = 5;
constexpr unsigned kLampTicksPerCycle = 25;

// The lamp thread's work without the thread and its sleep, one tick per call,
// so that it can be driven step by step.
class LampTicker {
public:
    void Tick();

private:
    unsigned tick_ = 0;  // ticks done in the current cycle
};

// Starts this process's lamp thread and sets `lampThreadRunning`; when the
// thread cannot be started the flag stays clear, so a later start-up can try
// again. Caller holds the state lock and has found the flag clear.
void StartLampThread();

// Stops and joins this process's lamp thread, if it has one, and then clears
// `lampThreadRunning`, so the next device start-up in any process starts a
// lamp thread again. Caller must not hold the state lock (the thread may be
// waiting for it).
void StopLampThread();

// The system has ended this process's lamp thread (a process exit on
// Windows): clears `lampThreadRunning` and the thread's identity without
// joining it.
void ForgetEndedLampThread();

}  // namespace vorn::outputs

#endif
