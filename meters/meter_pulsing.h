// Queued meter units and the two passes that turn them into pulses.
//
// A pending count goes down only in the pulse-on pass, by exactly one step per
// pulse; a remainder smaller than a step stays pending until later additions
// make up a full step.
#ifndef VORN_METERS_METER_PULSING_H
#define VORN_METERS_METER_PULSING_H

#include <cstdint>

namespace vorn::meters {

// Adds units to meter `meter` (its low 16 bits; 32 or more adds nothing) and
// starts the meter thread when none runs. Takes the state lock for both, so two
// callers never both start a thread.
void AddMeterUnits(int32_t meter, uint32_t units);

// Switches on the output of every meter with a full step pending, in meter
// order, and takes one step off its count. Remembers the output it switched on
// for PulseMetersOff. True when any meter was pulsed. Takes the state lock.
bool PulseMetersOn();

// Switches off the outputs that PulseMetersOn switched on, whatever the table
// says now, so no coil is left on. Takes the state lock.
void PulseMetersOff();

// True while a pulse switched on by PulseMetersOn is still on. Takes the state lock.
bool AnyMeterPulseOn();

}  // namespace vorn::meters

#endif
