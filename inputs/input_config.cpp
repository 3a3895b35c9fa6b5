#include "inputs/input_config.h"

#include "frame/frame.h"
#include "frame/logging.h"
#include "frame/state_lock.h"
#include "inputs/switch_inputs.h"

namespace vorn::inputs {

namespace {

constexpr int kConfiguredPorts = 14;
constexpr uint32_t kConfiguredPortMask = (1u << kConfiguredPorts) - 1;
constexpr uint8_t kStartDebounce = 5;

int32_t SendDebounce(InputConfigRequest& request, int port, uint8_t value) {
    request.command = INPUT_CMD_DEBOUNCE;
    request.portMask = 1u << port;
    request.debounce = value;
    return frame::CallDriver(CTL_INPUT_CONFIG, ACCESS_SET, &request);
}

// Statuses are printed as unsigned hexadecimal.
unsigned AsHex(int32_t status) { return static_cast<unsigned>(status); }

}  // namespace

void StartInputs() {
    frame::StateLockGuard hold;
    // One record for all fifteen requests: the debounce requests go out with
    // the enable request's fields still set.
    InputConfigRequest request{};
    request.command = INPUT_CMD_ENABLE;
    request.portMask = kConfiguredPortMask;
    request.enable = 1;
    request.bitMask = 0xFF;
    int32_t status = frame::CallDriver(CTL_INPUT_CONFIG, ACCESS_SET, &request);
    frame::LogConsole("Enable all intput ports,res= 0x%X\r\n", AsHex(status));
    for (int port = 0; port < kConfiguredPorts; ++port) {
        status = SendDebounce(request, port, kStartDebounce);
        frame::LogConsole("Setting debounce of all input ports %d,res= 0x%X\r\n", request.debounce, AsHex(status));
    }
    ReadInputPorts();
    UpdateSwitchCounters();
}

void SetDebounceOfAllPorts(uint8_t value) {
    frame::StateLockGuard hold;
    for (int port = 0; port < kConfiguredPorts; ++port) {
        InputConfigRequest request{};
        int32_t status = SendDebounce(request, port, value);
        frame::LogConsole("Setting debounce of all intput ports,res= 0x%X\r\n", AsHex(status));
    }
}

void SetDebounceOfPort(int32_t port, uint8_t value) {
    frame::StateLockGuard hold;
    InputConfigRequest request{};
    int32_t status = SendDebounce(request, port & 31, value);
    frame::LogConsole("Setting debounce intput port %d, res = 0x%X\r\n", port, AsHex(status));
}

}  // namespace vorn::inputs
