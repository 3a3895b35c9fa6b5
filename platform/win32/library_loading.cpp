/*
 * Loads DLLs and looks up their exports; a failed load's null handle simply yields a null entry.
 */
#include <windows.h>

#include "platform/platform.h"

namespace vorn::platform {

void* LoadLibraryByName(const char* name) { return LoadLibraryA(name); }

void* ResolveEntry(void* library, const char* entryName) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), entryName));
}

}  // namespace vorn::platform
