// A stand-in "QMXLIB.dll" for the DLL host test: prints every port write it
// is asked for, so the host's output shows each call arrived whole.
#include <cstdio>

#include "frame/driver_records.h"

extern "C" __declspec(dllexport) int32_t VORN_CDECL QMX_CTLCODE(uint32_t code, uint32_t access, void* request) {
    if (code == CTL_PORT && access == ACCESS_SET) {
        const auto* port = static_cast<const PortRequest*>(request);
        std::printf("driver: port select=0x%x data=0x%02x\n", port->select, port->data);
        std::fflush(stdout);
    }
    return 0;
}
