#include "bench/bench_board.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "bench/results.h"
#include "library/library.h"
#include "sim/qmxsim.h"

namespace vorn::bench {

namespace fs = std::filesystem;

std::string BoardName(const std::string& prefix) { return prefix + "board"; }

std::string WorkFolder(const std::string& prefix) { return "/tmp/vorn-bench-" + prefix; }

BenchBoard::BenchBoard(const std::string& prefix, Role role, Core core)
    : prefix_(prefix), folder_(WorkFolder(prefix)), role_(role) {
    std::error_code error;
    ownsFolder_ = fs::create_directories(folder_, error);
    fs::current_path(folder_, error);  // the trace file lands here
    // The simulator reads these at its first call in this process.
    setenv("QMXSIM_BOARD", BoardName(prefix_).c_str(), 1);
    setenv("QMXSIM_SRAM_FILE", (folder_ + "/board.sram").c_str(), 1);
    uint64_t start = NowNs();
    if (qmxsim_power_on() != QMXSIM_OK) {
        std::fprintf(stderr, "vorn-bench: cannot power the simulated board on\n");
        return;
    }
    boardAttachNs_ = static_cast<double>(NowNs() - start);
    if (core == Core::kNoCore) {
        ready_ = true;
        return;
    }
    frame::AttachOptions options;
    options.namePrefix = prefix_.c_str();
    options.driverLibrary = "libQMXLIB.so";
    start = NowNs();
    attached_ = ready_ = LibraryAttach(options);
    libraryAttachNs_ = static_cast<double>(NowNs() - start);
    if (!attached_) std::fprintf(stderr, "vorn-bench: cannot attach the library\n");
}

BenchBoard::~BenchBoard() {
    if (attached_) LibraryDetach(false);
    if (role_ == Role::kOwner) qmxsim_power_off();
    std::error_code error;
    // Step out first, since the folder about to be deleted is the current directory.
    fs::current_path("/", error);
    if (ownsFolder_) fs::remove_all(folder_, error);
}

void SweepLeftovers(const std::string& prefix) {
    std::error_code error;
    const std::string boardObject = "vorn-sim." + prefix;
    for (const auto& entry : fs::directory_iterator("/dev/shm", error)) {
        std::string name = entry.path().filename().string();
        // Matching is by the start of the name, so prefix "b1" also takes "b12".
        if (name.rfind(prefix, 0) == 0 || name.rfind(boardObject, 0) == 0) shm_unlink(("/" + name).c_str());
    }
    const std::string folderStart = fs::path(WorkFolder(prefix)).filename().string();
    for (const auto& entry : fs::directory_iterator("/tmp", error)) {
        if (entry.path().filename().string().rfind(folderStart, 0) == 0) fs::remove_all(entry.path(), error);
    }
}

}  // namespace vorn::bench
