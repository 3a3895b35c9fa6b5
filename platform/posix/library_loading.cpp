#include <dlfcn.h>

#include "platform/platform.h"

namespace vorn::platform {

void* LoadLibraryByName(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* ResolveEntry(void* library, const char* entryName) { return library ? dlsym(library, entryName) : nullptr; }

}  // namespace vorn::platform
