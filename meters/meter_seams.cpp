#include "meters/meter_seams.h"

#include "platform/platform.h"

namespace vorn::meters {

void SleepInCycle(uint32_t ms) { platform::SleepMs(ms); }

std::thread StartThreadOf(void (*body)(void*)) { return std::thread(body, nullptr); }

}  // namespace vorn::meters
