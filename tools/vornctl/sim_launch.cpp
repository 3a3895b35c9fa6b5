#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "vornctl.h"

namespace vornctl {

namespace {

constexpr const char* kReexecMarker = "VORNCTL_ON_SIMULATOR";

// The simulator beside an installed vornctl (P/bin -> P/lib/vorn-sim), else the build tree's.
std::string SimulatorFolder() {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        for (const char* libdir : {"lib", "lib64", "lib/x86_64-linux-gnu"}) {
            auto installed = self.parent_path().parent_path() / libdir / "vorn-sim";
            if (std::filesystem::exists(installed / "libQMXLIB.so")) return installed.string();
        }
    }
    return VORNCTL_SIM_BUILD_DIR;
}

bool AskedForSimulator(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sim") == 0) return true;
    }
    return false;
}

}  // namespace

void ReexecOnSimulatorIfAsked(int argc, char** argv) {
    if (!AskedForSimulator(argc, argv) || std::getenv(kReexecMarker)) return;
    std::string path = SimulatorFolder();
    if (const char* old = std::getenv("LD_LIBRARY_PATH"); old && *old) path += std::string(":") + old;
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    setenv(kReexecMarker, "1", 1);
    execv("/proc/self/exe", argv);
    vorn_tools::Complain(std::string("cannot restart on the simulator: ") + std::strerror(errno));
    std::exit(1);
}

}  // namespace vornctl
