// A second process for the SRAM tests:
//   sram_probe PREFIX select-and-stay BLOCK
// attaches the library core under PREFIX, selects BLOCK and stays until SIGTERM.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/library.h"
#include "libvorn.h"

namespace {

int32_t VORN_CDECL SilentDriver(uint32_t, uint32_t, void*) { return 0; }

void WaitForTerminate(const sigset_t& terminate) {
    int signal = 0;
    sigwait(&terminate, &signal);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::string(argv[2]) != "select-and-stay") return 2;
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    vorn::frame::AttachOptions options;
    options.namePrefix = argv[1];
    options.entryOverride = SilentDriver;
    if (!vorn::LibraryAttach(options)) return 3;
    MemBlockSet(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)));
    std::printf("ready\n");
    std::fflush(stdout);
    WaitForTerminate(terminate);
    vorn::LibraryDetach(false);
    return 0;
}
