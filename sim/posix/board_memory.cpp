// The board as a POSIX shared memory object, "/vorn-sim.<board name>.<user id>",
// owner-only; one that another user made under the name is refused.
#include "sim/board_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

#include "os/posix/owned_object.h"
#include "os/posix/shm_object.h"
#include "sim/board_names.h"
#include "sim/board_state.h"
#include "sim/board_wake.h"
#include "sim/refusal.h"

namespace qmxsim {

namespace {

// Shared by both waits in OpenExistingBoard, for the size and for the magic word, not granted to
// each.
constexpr auto kCreatorPatience = std::chrono::seconds(2);
constexpr const char* kNoBoard = "no board";

namespace posix = vorn::os::posix;

std::string SharedMemoryName(const std::string& board_name) { return posix::ShmName("vorn-sim.", board_name.c_str()); }

// The board's object under `shm_name`, checked; -1 (errno ENOENT when the name
// is free) otherwise, the refusal reported.
int OpenOwnedBoard(const std::string& shm_name) {
    std::string fault;
    int fd = posix::OpenOwned(posix::Where::kSharedMemory, shm_name, posix::kAnySize, posix::Wording::kBoard, fault);
    if (fd < 0 && !fault.empty()) ReportRefusal(fault, kNoBoard);
    return fd;
}

// The mapping outlives the descriptor, so callers may close `fd` right afterwards.
Board* MapBoard(int fd) {
    void* memory = mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<Board*>(memory);
}

// The first process creates the object exclusively and publishes it by storing
// the magic word last; everyone else waits for that word.
int CreateBoard(int fd, const std::string& name, Board** out) {
    // The size leaves 0 here, which ends the first wait of a process opening the same name; it
    // then waits for the magic word.
    if (ftruncate(fd, sizeof(Board)) != 0) return QMXSIM_E_NO_BOARD;
    Board* board = MapBoard(fd);
    if (!board) return QMXSIM_E_NO_BOARD;
    new (board) Board{};
    if (!PowerOnBoard(*board, name, SramPathFromEnvironment(name))) {
        munmap(board, sizeof(Board));
        return QMXSIM_E_NO_BOARD;
    }
    // The release store pairs with the acquire loads of the openers: whoever sees the magic word
    // also sees the fully powered-on board.
    board->magic.store(kBoardMagic, std::memory_order_release);
    *out = board;
    return QMXSIM_OK;
}

// kGone and kStale make CreateOrOpenBoard try again; kIncompatible ends its attempts.
enum class OpenResult { kOpened, kGone, kStale, kIncompatible };

OpenResult OpenExistingBoard(const std::string& shm_name, Board** out) {
    int fd = OpenOwnedBoard(shm_name);
    if (fd < 0) return errno == ENOENT ? OpenResult::kGone : OpenResult::kIncompatible;
    auto deadline = std::chrono::steady_clock::now() + kCreatorPatience;
    struct stat info {};
    // Size 0 means the creator has made the object but not yet sized it.
    while (fstat(fd, &info) == 0 && info.st_size == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (info.st_size == 0) {
        close(fd);
        return OpenResult::kStale;
    }
    // Refused before mapping, since touching pages beyond the end of a smaller object would raise
    // SIGBUS.
    if (static_cast<uint64_t>(info.st_size) != sizeof(Board)) {
        close(fd);
        return OpenResult::kIncompatible;
    }
    Board* board = MapBoard(fd);
    close(fd);
    if (!board) return OpenResult::kIncompatible;
    while (board->magic.load(std::memory_order_acquire) != kBoardMagic && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool ready = board->magic.load(std::memory_order_acquire) == kBoardMagic;
    // `ready` is tested first, so the layout fields are read only once the creator has published
    // them.
    if (!ready || board->layout_version != kLayoutVersion || board->layout_size != sizeof(Board)) {
        munmap(board, sizeof(Board));
        // A published board with another layout belongs to a different build and is left alone;
        // one never published in time counts as abandoned.
        return ready ? OpenResult::kIncompatible : OpenResult::kStale;
    }
    *out = board;
    return OpenResult::kOpened;
}

}  // namespace

// Tries to create first, and opens only when the name is taken. The name can vanish or be replaced
// between the two steps, so the pair is repeated, at most eight times.
int CreateOrOpenBoard(const std::string& name, Board** out) {
    std::string shm_name = SharedMemoryName(name);
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string why_not;  // said only for a name that is taken, by the open below
        int fd = posix::CreateOwnedShm(shm_name, why_not);
        if (fd >= 0) {
            int status = CreateBoard(fd, name, out);
            close(fd);
            // Frees the name of a board that failed to power on, so that the next process can
            // create one instead of waiting for a magic word that never comes.
            if (status != QMXSIM_OK) shm_unlink(shm_name.c_str());
            return status;
        }
        if (errno != EEXIST) return QMXSIM_E_NO_BOARD;
        switch (OpenExistingBoard(shm_name, out)) {
            case OpenResult::kOpened: return QMXSIM_OK;
            case OpenResult::kGone: continue;  // powered off between our two opens
            case OpenResult::kStale:
                // Its creator died half-way; nobody can use it.
                shm_unlink(shm_name.c_str());
                continue;
            case OpenResult::kIncompatible: return QMXSIM_E_NO_BOARD;
        }
    }
    return QMXSIM_E_NO_BOARD;
}

// Ends only this process's view; the object lives on under its name.
void UnmapBoard(Board* board) { munmap(board, sizeof(Board)); }

void TellProcessesPoweredOff(const std::string& name) {
    int fd = OpenOwnedBoard(SharedMemoryName(name));
    if (fd < 0) return;
    struct stat info {};
    bool usable = fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == sizeof(Board);
    Board* board = usable ? MapBoard(fd) : nullptr;
    close(fd);
    if (!board) return;
    // An object without the magic word is still being set up or was abandoned, so it is not
    // touched.
    if (board->magic.load(std::memory_order_acquire) == kBoardMagic && board->layout_size == sizeof(Board)) {
        // Set before the wake, so that a woken thread finds the flag.
        board->powered_off.store(1, std::memory_order_release);
        WakeEveryBoardThread(*board);
    }
    munmap(board, sizeof(Board));
}

// A name that is already free counts as success. Unlinking leaves existing mappings valid until
// their processes unmap them.
bool RetireBoardName(const std::string& name) {
    return shm_unlink(SharedMemoryName(name).c_str()) == 0 || errno == ENOENT;
}

}  // namespace qmxsim
