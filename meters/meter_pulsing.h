// Queued meter units and the two passes that turn them into pulses.
//
// A pending count goes down only in the pulse-on pass, by exactly one step per
// pulse; a remainder smaller than a step stays pending until later additions
// make up a full step.
//
// A pulse counts as given once its pass has marked it active, and a pulse that
// a death cuts short is never cut: whoever repairs it keeps its coil on (or
// puts it on) until it has had its whole on time, then switches it off. So on
// a meter that counts any pulse of at least its pull-in time, up to the full
// 80 ms, every unit steps the meter exactly once, wherever a process dies.
#ifndef VORN_METERS_METER_PULSING_H
#define VORN_METERS_METER_PULSING_H

#include <cstdint>

namespace vorn::meters {

// Adds units to meter `meter` (its low 16 bits; 32 or more adds nothing) and
// starts the meter thread when none runs, after checking the owners (a flag
// left by a dead or frozen meter thread is repaired first). Takes the state
// lock for all of it, so two callers never both start a thread; joins this
// process's ended meter threads before it.
void AddMeterUnits(int32_t meter, uint32_t units);

// Switches on the output of every meter with a full step pending, in meter
// order, and takes one step off its count. Remembers the output it switched on
// for PulseMetersOff, and when. True when any meter was pulsed. Takes the state
// lock.
bool PulseMetersOn();

// Switches off the outputs that PulseMetersOn switched on, whatever the table
// says now, so no coil is left on. Takes the state lock.
void PulseMetersOff();

// True while a pulse switched on by PulseMetersOn is still on. Takes the state lock.
bool AnyMeterPulseOn();

// Completes a pulse-on pass whose thread died inside it (the state lock was
// taken from it): every pulse it had marked active gets its count taken and
// its coil on from now. Nothing when no pass was cut. Takes the state lock.
void SettleCutPulsePass();

// Milliseconds since the newest pulse still on began (UINT32_MAX with none),
// and since the last pulse-off pass. Take the state lock / no lock.
uint32_t MsSinceNewestPulseOn();
uint32_t MsSinceLastPulseOff();

}  // namespace vorn::meters

#endif
