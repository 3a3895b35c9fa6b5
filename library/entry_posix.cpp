// Attach at load and detach at unload of the shared library. The library is
// linked "nodelete", so it stays mapped for the life of the process and the
// only detach is the one at process exit.
#include "library/library.h"
#include "library/load_names.h"

namespace {

__attribute__((constructor)) void AttachAtLoad() {
    vorn::frame::AttachOptions options;
    options.namePrefix = vorn::frame::NamePrefixAtLoad();
    vorn::LibraryAttach(options);
}

__attribute__((destructor)) void DetachAtUnload() { vorn::LibraryDetach(true); }

}  // namespace
