// The library's machine-wide objects as the Windows platform keeps them.
#ifndef VORN_PLATFORM_WIN32_MACHINE_OBJECTS_H
#define VORN_PLATFORM_WIN32_MACHINE_OBJECTS_H

#include <windows.h>

#include <string>

#include "platform/platform.h"

namespace vorn::platform::win32 {

struct Win32MachineObjects : MachineObjects {
    HANDLE mapping = nullptr;
    std::string blockName;  // the mapping's name: other objects of the block are named after it
};

}  // namespace vorn::platform::win32

#endif
