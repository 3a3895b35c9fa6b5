// The lamp thread: one per machine. Every 5 ms tick it advances the blink
// generators and refreshes the outputs on odd ticks, and steps the flash
// patterns once per 25 ticks. Ticks fall on deadlines 5 ms apart, so the
// periods are those of the table whatever a pass costs and however late a
// sleep wakes; a pass that finds itself several ticks late (a suspended
// machine) starts the schedule again from now instead of running the missed
// ticks in a burst.
//
// Every process that starts the device keeps one lamp thread of its own. The
// one that holds the lamp seat (frame/owners.h) runs the lamps and watches the
// machine's other owners before every tick; the others stand by, waiting for
// the seat, and the first to get it (its holder's process ended, however it
// ended) carries on where it stopped: the generators and the outputs are not
// touched first.
//
// While a lamp thread runs the lamps, `lampThreadRunning` is set and the
// shared block holds its identity: `lampThreadId` and `lampThreadHandle` both
// hold its system-wide thread id (a POSIX thread has no handle that means
// anything outside its process). When it stops, or while only stand-bys run,
// the flag is clear and the two fields are back at 0 and 0xFFFFFFFF, the values
// that mean no thread.
#ifndef VORN_OUTPUTS_LAMP_THREAD_H
#define VORN_OUTPUTS_LAMP_THREAD_H

#include <cstdint>

namespace vorn::outputs {

constexpr uint32_t kLampTickMs = 5;
constexpr unsigned kLampTicksPerCycle = 25;
// A pass this many ticks behind its deadline starts the schedule again.
constexpr unsigned kLampTicksLateBeforeRestart = 4;

// The lamp thread's work without the thread and its sleep, one tick per call,
// so that it can be driven step by step.
class LampTicker {
public:
    void Tick();

private:
    unsigned tick_ = 0;  // ticks done in the current cycle
};

// The deadline of the tick after the one due at `previous`, seen at `now` (ns).
uint64_t NextLampDeadline(uint64_t previous, uint64_t now);

// Starts this process's lamp thread if it has none: it runs the lamps at once
// when no other does (then it is on record before this returns) and stands by
// otherwise. False when no thread could be started. Caller holds the state lock.
bool StartLampThread();

// The owner seat of this process's lamp thread (the process's own seat), or
// frame::kNoSeat while it has none.
uint16_t LampThreadSeat();

// Stops and joins this process's lamp thread, if it has one. If it ran the
// lamps, `lampThreadRunning` is cleared and a stand-by elsewhere takes over;
// with none, the next device start-up in any process starts a lamp thread
// again. Caller must not hold the state lock (the thread may be waiting for it).
void StopLampThread();

// The system has ended this process's lamp thread (a process exit on
// Windows): what the thread would have done on its way out is done here,
// without joining it.
void ForgetEndedLampThread();

// The repair of a lost lamp thread: the flag and identity are cleared, and
// this process starts a lamp thread of its own if it has none (one that stands
// by elsewhere may get the seat first). Under the state lock.
void OnLampThreadLost(uint32_t seat, uint16_t processSeat);

}  // namespace vorn::outputs

#endif
