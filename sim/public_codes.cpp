// qmxsim.h names the driver's requests by values of its own, so that it stands
// on its own once installed; they are the driver records' values.
#include "driver/driver_records.h"
#include "sim/qmxsim.h"

namespace {

constexpr bool Same(long long a, long long b) { return a == b; }

static_assert(Same(QMXSIM_CODE_DEVICE, CTL_DEVICE) && Same(QMXSIM_CODE_INPUT_CONFIG, CTL_INPUT_CONFIG) &&
              Same(QMXSIM_CODE_PORT, CTL_PORT) && Same(QMXSIM_CODE_SRAM, CTL_SRAM));
static_assert(Same(QMXSIM_ACCESS_SET, ACCESS_SET) && Same(QMXSIM_ACCESS_GET, ACCESS_GET));
static_assert(Same(QMXSIM_DEVICE_OPEN, DEVICE_OP_OPEN) && Same(QMXSIM_DEVICE_REGISTER, DEVICE_OP_REGISTER) &&
              Same(QMXSIM_DEVICE_CLOSE, DEVICE_OP_CLOSE));
static_assert(Same(QMXSIM_INPUT_ENABLE, INPUT_CMD_ENABLE) && Same(QMXSIM_INPUT_DEBOUNCE, INPUT_CMD_DEBOUNCE));
static_assert(offsetof(InputConfigRequest, enable) == 12 && offsetof(InputConfigRequest, debounce) == 13 &&
              offsetof(InputConfigRequest, bitMask) == 14 && offsetof(PortRequest, select) == 4);

}  // namespace
