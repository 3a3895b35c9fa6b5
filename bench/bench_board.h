// A measuring process's own world: the library core attached under a name
// prefix of its own to a simulated board of its own, in a working folder of
// its own. Everything it made is gone again when it ends.
#ifndef VORN_BENCH_BENCH_BOARD_H
#define VORN_BENCH_BENCH_BOARD_H

#include <string>
#include <vector>

namespace vorn::bench {

class BenchBoard {
public:
    // Every process of one measurement passes the same prefix. The owner
    // powers the board off at the end; guests (helper processes) leave it.
    // With kNoCore the process loads the shared library itself instead.
    enum class Role { kOwner, kGuest };
    enum class Core { kAttach, kNoCore };
    explicit BenchBoard(const std::string& prefix, Role role = Role::kOwner, Core core = Core::kAttach);
    ~BenchBoard();
    BenchBoard(const BenchBoard&) = delete;
    BenchBoard& operator=(const BenchBoard&) = delete;

    // The board is on and, unless kNoCore, the core attached.
    bool Ready() const { return ready_; }
    const std::string& Prefix() const { return prefix_; }
    // How long this process's first call to the board and the core's attach took.
    double BoardAttachNs() const { return boardAttachNs_; }
    double LibraryAttachNs() const { return libraryAttachNs_; }

private:
    std::string prefix_;
    std::string folder_;
    Role role_;
    bool ready_ = false;
    bool attached_ = false;
    bool ownsFolder_ = false;
    double boardAttachNs_ = 0;
    double libraryAttachNs_ = 0;
};

// Board and folder names that follow from a prefix (also for child processes).
std::string BoardName(const std::string& prefix);
std::string WorkFolder(const std::string& prefix);

// Removes what processes with names under `prefix` may have left: shared-memory
// objects of the library and of the board, and their working folders.
void SweepLeftovers(const std::string& prefix);

}  // namespace vorn::bench

#endif
