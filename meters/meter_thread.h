// The meter thread: at most one on the machine, started by the addition that
// finds none running, in that caller's process. It pulses every due meter once
// per cycle (outputs on for 80 ms, then off for 80 ms) and ends by itself in
// the first cycle in which no meter is due.
#ifndef VORN_METERS_METER_THREAD_H
#define VORN_METERS_METER_THREAD_H

#include <cstdint>

namespace vorn::meters {

constexpr uint32_t kPulseOnMs = 80;
constexpr uint32_t kPulseOffMs = 80;

// Starts `body` (MeterThread, or the thread that carries a lost one's work
// on) as this process's meter thread, which holds an owner seat for as long as
// it runs; returns once it holds it. The caller holds the state lock and has
// set meterThreadRunning. False when no thread was started: the start failed,
// or this process is detaching.
bool StartMeterThread(void (*body)(void*));

// The thread body; the argument is ignored. Clears meterThreadRunning in the
// same hold of the state lock as the pulse-on pass that finds no meter due.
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
// Windows): its pulse in flight is finished from here, without waiting.
void FinishThreadAfterThreadsEnded();

}  // namespace vorn::meters

#endif
