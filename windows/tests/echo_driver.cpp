// A stand-in "QMXLIB.dll" for the DLL host tests: prints every port write it
// is asked for, so the host's output shows each call arrived whole. Written
// straight to the standard output handle, not through the C runtime: at a
// process exit a write may come after the system ended a thread that held the
// runtime's output lock.
#include <windows.h>

#include <cstdio>

#include "driver/driver_records.h"

extern "C" __declspec(dllexport) int32_t VORN_CDECL QMX_CTLCODE(uint32_t code, uint32_t access, void* request) {
    if (code == CTL_PORT && access == ACCESS_SET) {
        const auto* port = static_cast<const PortRequest*>(request);
        char line[64];
        int length = std::snprintf(line, sizeof line, "driver: port select=0x%x data=0x%02x\n",
                                   static_cast<unsigned>(port->select), static_cast<unsigned>(port->data));
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    }
    return 0;
}
