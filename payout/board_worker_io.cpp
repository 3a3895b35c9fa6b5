#include "payout/board_worker_io.h"

#include "frame/logging.h"
#include "inputs/switch_inputs.h"
#include "outputs/output_modes.h"
#include "platform/platform.h"

namespace vorn::payout {

uint64_t BoardWorkerIo::Now() { return platform::TickMs(); }

uint8_t BoardWorkerIo::ReadSwitch(uint16_t code) { return inputs::ReadSwitchCode(code); }

void BoardWorkerIo::OutputOn(uint16_t output) { outputs::SwitchOutput(output, true); }

void BoardWorkerIo::OutputOff(uint16_t output) { outputs::SwitchOutput(output, false); }

void BoardWorkerIo::SleepOneMs() { platform::SleepMs(1); }

void BoardWorkerIo::Console(const char* line) { frame::LogConsole("%s", line); }

}  // namespace vorn::payout
