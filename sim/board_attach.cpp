#include "sim/board_attach.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "sim/board_names.h"
#include "sim/board_state.h"
#include "sim/board_thread.h"
#include "sim/futex.h"
#include "sim/sram.h"

namespace qmxsim {

namespace {

// Process-wide attachment. Plain statics without destructors: the board thread
// may still run while the process exits.
std::mutex g_attach_mutex;
Mapping* g_current = nullptr;
bool g_powered_off_here = false;

constexpr auto kCreatorPatience = std::chrono::seconds(2);

void PrepareFork() { g_attach_mutex.lock(); }
void AfterForkInParent() { g_attach_mutex.unlock(); }
void AfterForkInChild() {
    // The child has no board thread: it attaches afresh at its first call and
    // leaves the inherited mapping alone.
    g_current = nullptr;
    g_attach_mutex.unlock();
}

void InstallForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(PrepareFork, AfterForkInParent, AfterForkInChild); });
}

Board* MapBoard(int fd) {
    void* memory = mmap(nullptr, sizeof(Board), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return memory == MAP_FAILED ? nullptr : static_cast<Board*>(memory);
}

// The first process creates the object exclusively and publishes it by storing
// the magic word last; everyone else waits for that word.
int CreateBoard(int fd, const std::string& name, Board** out) {
    fchmod(fd, 0600);  // owner-only whatever the umask left
    if (ftruncate(fd, sizeof(Board)) != 0) return QMXSIM_E_NO_BOARD;
    Board* board = MapBoard(fd);
    if (!board) return QMXSIM_E_NO_BOARD;
    new (board) Board{};
    if (!PowerOnBoard(*board, name, SramPathFromEnvironment(name))) {
        munmap(board, sizeof(Board));
        return QMXSIM_E_NO_BOARD;
    }
    board->magic.store(kBoardMagic, std::memory_order_release);
    *out = board;
    return QMXSIM_OK;
}

enum class OpenResult { kOpened, kGone, kStale, kIncompatible };

OpenResult OpenExistingBoard(const std::string& shm_name, Board** out) {
    int fd = shm_open(shm_name.c_str(), O_RDWR, 0);
    if (fd < 0) return errno == ENOENT ? OpenResult::kGone : OpenResult::kIncompatible;
    auto deadline = std::chrono::steady_clock::now() + kCreatorPatience;
    struct stat info {};
    while (fstat(fd, &info) == 0 && info.st_size == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (info.st_size == 0) {
        close(fd);
        return OpenResult::kStale;
    }
    if (static_cast<uint64_t>(info.st_size) != sizeof(Board)) {
        close(fd);
        return OpenResult::kIncompatible;
    }
    Board* board = MapBoard(fd);
    close(fd);
    if (!board) return OpenResult::kIncompatible;
    while (board->magic.load(std::memory_order_acquire) != kBoardMagic &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    bool ready = board->magic.load(std::memory_order_acquire) == kBoardMagic;
    if (!ready || board->layout_version != kLayoutVersion || board->layout_size != sizeof(Board)) {
        munmap(board, sizeof(Board));
        return ready ? OpenResult::kIncompatible : OpenResult::kStale;
    }
    *out = board;
    return OpenResult::kOpened;
}

int CreateOrOpenBoard(Board** out) {
    std::string name = BoardNameFromEnvironment();
    if (name.empty()) return QMXSIM_E_NO_BOARD;
    std::string shm_name = SharedMemoryName(name);
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = shm_open(shm_name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            int status = CreateBoard(fd, name, out);
            close(fd);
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

// Under g_attach_mutex.
int AttachCurrent() {
    Board* board = nullptr;
    int status = CreateOrOpenBoard(&board);
    if (status != QMXSIM_OK) return status;
    auto* mapping = new Mapping;
    mapping->board = board;
    mapping->refs.store(1, std::memory_order_relaxed);  // g_current's reference
    if (!StartBoardThread(*mapping)) mapping->slot.store(kNoSlot, std::memory_order_release);
    g_current = mapping;
    return QMXSIM_OK;
}

// Under g_attach_mutex; the caller releases the returned reference unlocked.
Mapping* DetachCurrent() {
    Mapping* mapping = g_current;
    g_current = nullptr;
    if (mapping) {
        mapping->stop.store(true, std::memory_order_release);
        FutexBumpAndWakeAll(mapping->board->wake_seq);
    }
    return mapping;
}

// Marks a board this process has not attached as powered off, so the processes
// that have drop it at their next request.
void TellOtherProcesses(const std::string& shm_name) {
    int fd = shm_open(shm_name.c_str(), O_RDWR, 0);
    if (fd < 0) return;
    struct stat info {};
    bool usable = fstat(fd, &info) == 0 && static_cast<uint64_t>(info.st_size) == sizeof(Board);
    Board* board = usable ? MapBoard(fd) : nullptr;
    close(fd);
    if (!board) return;
    if (board->magic.load(std::memory_order_acquire) == kBoardMagic && board->layout_size == sizeof(Board)) {
        board->powered_off.store(1, std::memory_order_release);
        FutexBumpAndWakeAll(board->wake_seq);
        FutexBumpAndWakeAll(board->delivered_seq);
    }
    munmap(board, sizeof(Board));
}

}  // namespace

void RetainMapping(Mapping& mapping) { mapping.refs.fetch_add(1, std::memory_order_relaxed); }

void ReleaseMapping(Mapping* mapping) {
    if (!mapping || mapping->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    UnmapSram(*mapping);
    munmap(mapping->board, sizeof(Board));
    delete mapping;
}

BoardRef::BoardRef(AttachFor purpose) {
    InstallForkHandlers();
    Mapping* stale = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_attach_mutex);
        if (g_current && g_current->board->powered_off.load(std::memory_order_acquire) != 0) {
            stale = DetachCurrent();  // another process powered the board off
        }
        if (purpose == AttachFor::kControl) g_powered_off_here = false;
        if (!g_current) {
            status_ = g_powered_off_here ? QMXSIM_E_POWERED_OFF : AttachCurrent();
        }
        if (status_ == QMXSIM_OK) {
            mapping_ = g_current;
            RetainMapping(*mapping_);
        }
    }
    ReleaseMapping(stale);
}

BoardRef::~BoardRef() { ReleaseMapping(mapping_); }

void ForgetMapping(Mapping* mapping) {
    Mapping* forgotten = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_attach_mutex);
        if (g_current == mapping) forgotten = DetachCurrent();
    }
    ReleaseMapping(forgotten);
}

int PowerOffBoard() {
    InstallForkHandlers();
    Mapping* mapping = nullptr;
    std::string name;
    {
        std::lock_guard<std::mutex> hold(g_attach_mutex);
        g_powered_off_here = true;
        if (g_current) {
            name = g_current->board->name;
            g_current->board->powered_off.store(1, std::memory_order_release);
            FutexBumpAndWakeAll(g_current->board->delivered_seq);
            mapping = DetachCurrent();
        } else {
            name = BoardNameFromEnvironment();
            if (!name.empty()) TellOtherProcesses(SharedMemoryName(name));
        }
    }
    ReleaseMapping(mapping);
    if (name.empty()) return QMXSIM_E_NO_BOARD;
    if (shm_unlink(SharedMemoryName(name).c_str()) != 0 && errno != ENOENT) return QMXSIM_E_NO_BOARD;
    return QMXSIM_OK;
}

}  // namespace qmxsim
