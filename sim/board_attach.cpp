#include "sim/board_attach.h"

#include <chrono>
#include <string>
#include <thread>

#include "sim/board_memory.h"
#include "sim/board_names.h"
#include "sim/board_thread.h"
#include "sim/board_wake.h"
#include "sim/sram.h"
#include "sim/this_process.h"

namespace qmxsim {

namespace {

// Process-wide attachment. Plain statics without destructors: the board thread
// may still run while the process exits.
std::mutex g_attach_mutex;
Mapping* g_current = nullptr;
bool g_powered_off_here = false;

constexpr auto kLetGoPatience = std::chrono::seconds(2);

void PrepareFork() { g_attach_mutex.lock(); }
void AfterForkInParent() { g_attach_mutex.unlock(); }
void AfterForkInChild() {
    // The child has no board thread: it attaches afresh at its first call and
    // leaves the inherited mapping alone.
    g_current = nullptr;
    g_attach_mutex.unlock();
}

void InstallForkHandlers() { InstallForkHandlersOnce(PrepareFork, AfterForkInParent, AfterForkInChild); }

// Under g_attach_mutex.
int AttachCurrent() {
    std::string name = BoardNameFromEnvironment();
    if (name.empty()) return QMXSIM_E_NO_BOARD;
    Board* board = nullptr;
    int status = CreateOrOpenBoard(name, &board);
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
        WakeBoardThread(*mapping->board, mapping->slot.load(std::memory_order_acquire));
    }
    return mapping;
}

// Waits a while until no other thread of this process holds `mapping` (the
// board thread is on its way out), so that the board and its SRAM file are
// unmapped once a power-off returns: Windows will not delete a mapped file.
void AwaitSoleReference(Mapping& mapping) {
    if (OnBoardThread(mapping)) return;  // it would wait for itself
    auto deadline = std::chrono::steady_clock::now() + kLetGoPatience;
    while (mapping.refs.load(std::memory_order_acquire) > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

void RetainMapping(Mapping& mapping) { mapping.refs.fetch_add(1, std::memory_order_relaxed); }

void ReleaseMapping(Mapping* mapping) {
    if (!mapping || mapping->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    UnmapSram(*mapping);
    UnmapBoard(mapping->board);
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
            WakeEveryBoardThread(*g_current->board);
            mapping = DetachCurrent();
        } else {
            name = BoardNameFromEnvironment();
            if (!name.empty()) TellProcessesPoweredOff(name);
        }
    }
    if (mapping) AwaitSoleReference(*mapping);
    ReleaseMapping(mapping);
    if (name.empty()) return QMXSIM_E_NO_BOARD;
    return RetireBoardName(name) ? QMXSIM_OK : QMXSIM_E_NO_BOARD;
}

}  // namespace qmxsim
