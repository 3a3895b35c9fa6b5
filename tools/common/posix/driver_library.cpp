/*
 * Puts a program on the simulated board by replacing it with itself under a changed
 * LD_LIBRARY_PATH. The dynamic loader reads that variable at program start, so setting it alone
 * would not affect the running process.
 */
#include "driver_library.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "results.h"

namespace vorn_tools {

const char* const kDriverLibraryFile = "libQMXLIB.so";
const char* const kDriverSearchPlaces = "the library path (LD_LIBRARY_PATH, the system's folders)";

namespace {

// Set in the environment before the restart and inherited through it, so the second run does not
// restart again.
constexpr const char* kRestartMarker = "VORN_TOOL_ON_SIMULATOR";

// The simulator beside an installed tool (P/bin -> P/lib/vorn-sim), else the build tree's.
std::string SimulatorFolder(const std::string& buildFolder) {
    std::error_code error;
    // The link gives the program's real path: /usr/bin/tool leads to /usr, then to
    // /usr/lib/vorn-sim.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const char* libdir : {"lib", "lib64", "lib/x86_64-linux-gnu"}) {
            auto installed = self.parent_path().parent_path() / libdir / "vorn-sim";
            if (std::filesystem::exists(installed / kDriverLibraryFile)) return installed.string();
        }
    }
    return buildFolder;
}

}  // namespace

void BindDriverLibrary(bool simulatedBoard, const std::string& buildFolder, char** argv) {
    if (!simulatedBoard || LoadedDriverLibrary() || std::getenv(kRestartMarker)) return;
    std::string path = SimulatorFolder(buildFolder);
    // An empty old value is left out, because an empty entry would mean the current directory.
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old) path += std::string(":") + old;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    setenv(kRestartMarker, "1", 1);
    // Returns only on failure.
    execv("/proc/self/exe", argv);
    Complain(std::string("cannot restart on the simulator: ") + std::strerror(errno));
    std::exit(1);
}

void* LoadedDriverLibrary() {
    // RTLD_NOLOAD finds the library only if it is already loaded.
    void* handle = dlopen(kDriverLibraryFile, RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);  // the library (or the link) keeps it loaded
    return handle;
}

void* DriverFunction(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace vorn_tools
