// Board mutexes as named mutexes of the system. A mutex whose owner died is
// handed to the next waiter as abandoned, which is taken as owning it: the
// board state the dead owner left is taken as it is.
#include <windows.h>

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "os/win32/named_mutex.h"
#include "sim/robust_mutex.h"
#include "sim/win32/system_names.h"

namespace qmxsim {

namespace {

struct OpenedMutex {
    HANDLE handle = nullptr;
    std::atomic<DWORD> owner{0};  // thread of this process that holds it, 0 if none
};

using MutexKey = std::pair<uint64_t, uint32_t>;

// This process's handles, opened at first use. Never destroyed: board threads
// may still lock while the process exits.
struct OpenedMutexes {
    std::mutex mutex;
    std::map<MutexKey, OpenedMutex*> byKey;
};

OpenedMutexes& Opened() {
    static auto* opened = new OpenedMutexes;
    return *opened;
}

OpenedMutex* Open(const RobustMutex& robust) {
    OpenedMutexes& opened = Opened();
    std::lock_guard hold(opened.mutex);
    OpenedMutex*& entry = opened.byKey[{robust.board_instance, robust.index}];
    if (!entry) {
        std::string refused;  // another user's is never waited on; the board goes without it
        HANDLE handle = vorn::os::win32::OpenOwnedMutex(BoardObjectName(robust.board_instance, 'm', robust.index), refused);
        if (!handle) {
            opened.byKey.erase({robust.board_instance, robust.index});
            return nullptr;
        }
        entry = new OpenedMutex;
        entry->handle = handle;
    }
    return entry;
}

vorn::os::MutexTake Wait(OpenedMutex& opened, DWORD timeoutMs) {
    return vorn::os::win32::TakeOfWait(WaitForSingleObject(opened.handle, timeoutMs));
}

}  // namespace

bool InitRobustMutex(RobustMutex& robust, uint64_t board_instance, uint32_t index) {
    robust.board_instance = board_instance;
    robust.index = index;
    robust.reserved = 0;
    return Open(robust) != nullptr;
}

bool LockRobust(RobustMutex& robust) {
    OpenedMutex* opened = Open(robust);
    if (!opened || !vorn::os::Got(Wait(*opened, INFINITE))) return false;
    opened->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
    return true;
}

TryLockResult TryLockRobust(RobustMutex& robust) {
    OpenedMutex* opened = Open(robust);
    if (!opened) return TryLockResult::kBroken;
    // The system's mutexes are recursive; the board's are not.
    if (opened->owner.load(std::memory_order_relaxed) == GetCurrentThreadId()) return TryLockResult::kBusy;
    vorn::os::MutexTake take = Wait(*opened, 0);
    if (vorn::os::Got(take)) {
        opened->owner.store(GetCurrentThreadId(), std::memory_order_relaxed);
        return TryLockResult::kLocked;
    }
    return take == vorn::os::MutexTake::kBusy ? TryLockResult::kBusy : TryLockResult::kBroken;
}

void UnlockRobust(RobustMutex& robust) {
    OpenedMutex* opened = Open(robust);
    if (!opened) return;
    opened->owner.store(0, std::memory_order_relaxed);
    ReleaseMutex(opened->handle);
}

void ForgetBoardMutexes(uint64_t board_instance) {
    OpenedMutexes& opened = Opened();
    std::lock_guard hold(opened.mutex);
    auto first = opened.byKey.lower_bound({board_instance, 0});
    auto last = opened.byKey.upper_bound({board_instance, UINT32_MAX});
    for (auto it = first; it != last; ++it) {
        CloseHandle(it->second->handle);
        delete it->second;
    }
    opened.byKey.erase(first, last);
}

}  // namespace qmxsim
