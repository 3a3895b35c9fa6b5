// The board as a named file mapping of the system's paging file. Windows keeps
// a mapping only while a process has it open, and a name cannot be taken back
// from the processes that use it, so each board name has a small directory
// mapping, "Local\vorn-sim.<board>.dir", holding the generation whose mapping,
// "Local\vorn-sim.<board>.<generation>", is the board; a power-off moves the
// generation on. Creating, opening and retiring happen under the named mutex
// "Local\vorn-sim.<board>.lock", so nobody sees a board before it is powered
// on. Every process that maps a board keeps its directory mapped too, and both
// mappings' handles open: a name lasts only while a handle to it is open.
#include <windows.h>

#include <map>
#include <mutex>
#include <new>

#include "os/win32/object_owner.h"
#include "sim/board_memory.h"
#include "sim/board_names.h"
#include "sim/board_state.h"
#include "sim/board_wake.h"
#include "sim/refusal.h"
#include "sim/robust_mutex.h"

namespace qmxsim {

namespace {

struct Directory {
    std::atomic<uint32_t> generation;
    uint32_t reserved;
};

constexpr const char* kNoBoard = "no board";

std::string BaseName(const std::string& name) { return "Local\\vorn-sim." + name; }

// Another user's object under one of the board's names: said, and not used.
bool Refused(HANDLE handle, bool existed, const std::string& object_name) {
    if (!existed || !vorn::os::win32::MadeByAnotherUser(handle)) return false;
    ReportRefusal(object_name + " was created by another user", kNoBoard);
    return true;
}

std::string GenerationName(const std::string& name, uint32_t generation) {
    return BaseName(name) + "." + std::to_string(generation);
}

class DirectoryLock {
public:
    explicit DirectoryLock(const std::string& name) {
        std::string lock_name = BaseName(name) + ".lock";
        mutex_ = CreateMutexA(nullptr, FALSE, lock_name.c_str());
        if (!mutex_) return;
        if (Refused(mutex_, GetLastError() == ERROR_ALREADY_EXISTS, lock_name)) {
            CloseHandle(mutex_);
            mutex_ = nullptr;
            return;
        }
        DWORD wait = WaitForSingleObject(mutex_, INFINITE);
        locked_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;  // abandoned: its holder died
    }
    ~DirectoryLock() {
        if (locked_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    bool ok() const { return locked_; }

private:
    HANDLE mutex_ = nullptr;
    bool locked_ = false;
};

// A view of a named mapping of `size` bytes, with the mapping's handle: the
// name lasts only while a handle is open.
struct NamedView {
    void* view = nullptr;
    HANDLE mapping = nullptr;
    bool existed = false;

    void Close() {
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
        view = nullptr;
        mapping = nullptr;
    }
};

NamedView MapNamed(const std::string& mapping_name, DWORD size, bool create) {
    NamedView named;
    named.mapping = create
                        ? CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, mapping_name.c_str())
                        : OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, mapping_name.c_str());
    if (!named.mapping) return named;
    named.existed = !create || GetLastError() == ERROR_ALREADY_EXISTS;
    if (Refused(named.mapping, named.existed, mapping_name)) {
        named.Close();
        return named;
    }
    // A smaller existing mapping (another layout) cannot give this view.
    named.view = MapViewOfFile(named.mapping, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!named.view) named.Close();
    return named;
}

NamedView MapDirectory(const std::string& name, bool create) {
    return MapNamed(BaseName(name) + ".dir", sizeof(Directory), create);
}

Directory& DirectoryIn(const NamedView& named) { return *static_cast<Directory*>(named.view); }

bool Usable(const Board& board) {
    return board.magic.load(std::memory_order_acquire) == kBoardMagic && board.layout_version == kLayoutVersion &&
           board.layout_size == sizeof(Board);
}

enum class Mapped { kBoard, kStale, kUnusable };

// Under the directory lock.
Mapped MapGeneration(const std::string& name, uint32_t generation, NamedView& named) {
    named = MapNamed(GenerationName(name, generation), sizeof(Board), true);
    if (!named.view) return Mapped::kUnusable;
    auto* board = static_cast<Board*>(named.view);
    if (!named.existed) {
        new (board) Board{};
        if (!PowerOnBoard(*board, name, SramPathFromEnvironment(name))) {
            ForgetBoardMutexes(board->instance);
            named.Close();
            return Mapped::kUnusable;
        }
        board->magic.store(kBoardMagic, std::memory_order_release);
    } else if (!Usable(*board)) {
        // No magic: its creator died half-way. Otherwise another layout's.
        bool stale = board->magic.load(std::memory_order_acquire) == 0;
        named.Close();
        return stale ? Mapped::kStale : Mapped::kUnusable;
    }
    return Mapped::kBoard;
}

// What keeps a mapped board and its directory alive in this process.
struct KeptBoard {
    NamedView board;
    NamedView directory;
};

// Never destroyed: board threads may still run while the process exits.
struct KeptBoards {
    std::mutex mutex;
    std::map<const Board*, KeptBoard> byBoard;
};

KeptBoards& Kept() {
    static auto* kept = new KeptBoards;
    return *kept;
}

void Keep(const KeptBoard& kept_board) {
    KeptBoards& kept = Kept();
    std::lock_guard hold(kept.mutex);
    kept.byBoard[static_cast<const Board*>(kept_board.board.view)] = kept_board;
}

KeptBoard TakeKept(const Board* board) {
    KeptBoards& kept = Kept();
    std::lock_guard hold(kept.mutex);
    auto it = kept.byBoard.find(board);
    if (it == kept.byBoard.end()) return {};
    KeptBoard taken = it->second;
    kept.byBoard.erase(it);
    return taken;
}

}  // namespace

int CreateOrOpenBoard(const std::string& name, Board** out) {
    DirectoryLock lock(name);
    if (!lock.ok()) return QMXSIM_E_NO_BOARD;
    KeptBoard kept;
    kept.directory = MapDirectory(name, true);
    if (!kept.directory.view) return QMXSIM_E_NO_BOARD;
    Directory& directory = DirectoryIn(kept.directory);
    for (int attempt = 0; attempt < 8; ++attempt) {
        uint32_t generation = directory.generation.load(std::memory_order_acquire);
        Mapped mapped = MapGeneration(name, generation, kept.board);
        if (mapped == Mapped::kBoard) {
            Keep(kept);
            *out = static_cast<Board*>(kept.board.view);
            return QMXSIM_OK;
        }
        if (mapped == Mapped::kUnusable) break;
        directory.generation.compare_exchange_strong(generation, generation + 1);  // past the stale one
    }
    kept.directory.Close();
    return QMXSIM_E_NO_BOARD;
}

void UnmapBoard(Board* board) {
    uint64_t instance = board->instance;
    KeptBoard kept = TakeKept(board);
    kept.board.Close();
    kept.directory.Close();
    ForgetBoardMutexes(instance);
}

void TellProcessesPoweredOff(const std::string& name) {
    DirectoryLock lock(name);
    if (!lock.ok()) return;
    NamedView directory = MapDirectory(name, false);
    if (!directory.view) return;  // no process maps a board of that name
    uint32_t generation = DirectoryIn(directory).generation.load(std::memory_order_acquire);
    NamedView named = MapNamed(GenerationName(name, generation), sizeof(Board), false);
    auto* board = static_cast<Board*>(named.view);
    if (board && Usable(*board)) {
        board->powered_off.store(1, std::memory_order_release);
        WakeEveryBoardThread(*board);
    }
    named.Close();
    directory.Close();
}

bool RetireBoardName(const std::string& name) {
    DirectoryLock lock(name);
    if (!lock.ok()) return false;
    NamedView directory = MapDirectory(name, false);
    if (!directory.view) return true;  // gone with its last process
    DirectoryIn(directory).generation.fetch_add(1, std::memory_order_acq_rel);
    directory.Close();
    return true;
}

}  // namespace qmxsim
