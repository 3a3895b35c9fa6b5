// The meter thread: at most one on the machine, started by the addition that
// finds none running, in that caller's process. It pulses every due meter once
// per cycle (outputs on for 80 ms, then off for 80 ms) and ends by itself in
// the first cycle in which no meter is due.
//
// It holds its owner record on a lease, renewed before every on and off time
// for that time and kLeaseMarginMs: a thread that freezes (its process
// stopped) loses the record to the next owner check, which carries its work
// on as for a lost thread. The frozen thread, when it runs again, finds its
// claim gone at its next pass and ends without switching, counting or
// clearing anything.
#ifndef VORN_METERS_METER_THREAD_H
#define VORN_METERS_METER_THREAD_H

#include <cstdint>

namespace vorn::meters {

constexpr uint32_t kPulseOnMs = 80;
constexpr uint32_t kPulseOffMs = 80;
// How late a thread may be before it counts as frozen. The watchdog looks
// every 5 ms, so a coil frozen on goes off at most about 100 ms after its
// pulse began; a thread taken over for being merely late costs nothing but
// a thread start: its pulse had its whole on time.
constexpr uint32_t kLeaseMarginMs = 15;

// Starts `body` (MeterThread, or the thread that carries a lost one's work
// on) as this process's meter thread, which holds an owner seat for as long as
// it runs; returns once it holds it. The caller holds the state lock and has
// set meterThreadRunning. False when no thread was started: the start failed,
// no seat was free, or this process is detaching. Joins nothing: an earlier
// thread of this process may still be stepping down.
bool StartMeterThread(void (*body)(void*));

// Joins the threads of this process that have ended. Called with no lock held.
void JoinEndedMeterThreads();

// The thread body; the argument is ignored. Clears meterThreadRunning in the
// same hold of the state lock as the pulse-on pass that finds no meter due,
// unless its claim was taken: then the flag is its taker's.
void MeterThread(void*);

// The repair of a lost meter thread: a pulse-on pass it left half done is
// completed, and a meter thread of this process finishes its pulses in flight
// (their whole on time, then the off time) and pulses what is pending; the
// flag stays set for it. Under the state lock.
void OnMeterThreadLost(uint32_t seat, uint16_t datum);

// This process is detaching: its meter thread ends before its next pulse.
bool StopRequested();

// This process leaves: the pulse in flight is finished and the thread ends
// before its next pulse, clearing meterThreadRunning.
void StopThreadForDetach();
// The system has ended this process's meter thread (a process exit on
// Windows): its pulse in flight is finished from here, without waiting for
// it, unless another process has taken it over already.
void FinishThreadAfterThreadsEnded();

}  // namespace vorn::meters

#endif
