// Attach at load and detach at unload of the shared library. The library is
// linked "nodelete", so it stays mapped for the life of the process and the
// only detach is the one at process exit.
#include <cstdlib>

#include "frame/library.h"

namespace {

const char* NamePrefix() {
#if defined(VORN_TEST_NAMES)
    // Test builds only: keeps the machine-wide names of parallel tests apart.
    const char* prefix = std::getenv("VORN_TEST_NAME_PREFIX");
    return prefix ? prefix : "";
#else
    return "";
#endif
}

__attribute__((constructor)) void AttachAtLoad() {
    vorn::frame::AttachOptions options;
    options.namePrefix = NamePrefix();
    vorn::LibraryAttach(options);
}

__attribute__((destructor)) void DetachAtUnload() { vorn::LibraryDetach(true); }

}  // namespace
