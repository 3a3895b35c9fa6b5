// What the meter thread takes from the system: its sleeps and its thread. The
// shipped library's definitions (meter_seams.cpp) are the system's own; the
// test build links definitions that tests can steer instead.
#ifndef VORN_METERS_METER_SEAMS_H
#define VORN_METERS_METER_SEAMS_H

#include <cstdint>
#include <thread>

namespace vorn::meters {

// Sleeps the on or off time of a pulse cycle.
void SleepInCycle(uint32_t ms);
// Starts `body` on a thread of this process; throws std::system_error when
// no thread can be started.
std::thread StartThreadOf(void (*body)(void*));

}  // namespace vorn::meters

#endif
