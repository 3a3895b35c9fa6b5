// Exported device start-up, shutdown and debounce.
#include "library/export_guard.h"
#include "device/device_startup.h"
#include "inputs/input_config.h"
#include "libvorn.h"

int32_t DeviceInit(void) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::device::InitDevice();
}

int32_t DeviceDeinit(void) {
    VORN_RETURN_UNLESS_READY(0);
    return vorn::device::DeinitDevice();
}

void DebounceSet(int32_t value) {
    VORN_RETURN_UNLESS_READY();
    vorn::inputs::SetDebounceOfAllPorts(static_cast<uint8_t>(value));
}

void DebounceSetPort(int32_t port, int32_t value) {
    VORN_RETURN_UNLESS_READY();
    vorn::inputs::SetDebounceOfPort(port, static_cast<uint8_t>(value));
}
