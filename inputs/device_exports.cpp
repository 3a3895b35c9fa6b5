// Exported device start-up, shutdown and debounce.
#include "frame/export_guard.h"
#include "inputs/device_startup.h"
#include "libvorn.h"

int32_t DeviceInit(void) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::inputs::InitDevice();
}

int32_t DeviceDeinit(void) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::inputs::DeinitDevice();
}

// The cast keeps the low 8 bits of the value, so 256 is sent as 0 and 261 as 5.
void DebounceSet(int32_t value) {
    VORN_RETURN_UNLESS_READY();
    vorn::inputs::SetDebounceOfAllPorts(static_cast<uint8_t>(value));
}

// The port goes on unreduced; SetDebounceOfPort wraps it, and its log line prints the caller's
// number.
void DebounceSetPort(int32_t port, int32_t value) {
    VORN_RETURN_UNLESS_READY();
    vorn::inputs::SetDebounceOfPort(port, static_cast<uint8_t>(value));
}
