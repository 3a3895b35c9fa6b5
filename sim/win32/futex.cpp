// Waiting on a word of the board across processes, with named manual-reset
// events: one per word and value. A waiter creates the event of the value it
// saw before it looks at the word again; a waker moves the word on and then
// sets the event of the value it moved from, which wakes every waiter of that
// value, the ones about to wait included.
#include <windows.h>

#include "sim/board_layout.h"
#include "sim/futex.h"
#include "sim/win32/object_owner.h"
#include "sim/win32/system_names.h"

namespace qmxsim {

namespace {
std::string EventName(const Board& board, const std::atomic<uint32_t>& word, uint32_t value) {
    auto offset = static_cast<uint64_t>(reinterpret_cast<const char*>(&word) - reinterpret_cast<const char*>(&board));
    return BoardObjectName(board.instance, 'w', offset << 32 | value);
}

DWORD WholeMilliseconds(uint64_t ns) {
    uint64_t ms = (ns + kNsPerMs - 1) / kNsPerMs;
    return ms >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(ms);
}
}  // namespace

void FutexWait(const Board& board, std::atomic<uint32_t>& word, uint32_t expected, uint64_t timeout_ns) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, EventName(board, word, expected).c_str());
    if (event && GetLastError() == ERROR_ALREADY_EXISTS && MadeByAnotherUser(event)) {
        CloseHandle(event);  // another user's: it would wake or hold us at will
        event = nullptr;
    }
    if (!event) {
        Sleep(1);  // no wait object: a short sleep stands in for it
        return;
    }
    if (word.load(std::memory_order_seq_cst) == expected) WaitForSingleObject(event, WholeMilliseconds(timeout_ns));
    CloseHandle(event);
}

void FutexBumpAndWakeAll(const Board& board, std::atomic<uint32_t>& word) {
    uint32_t before = word.fetch_add(1, std::memory_order_seq_cst);
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName(board, word, before).c_str());
    if (!event) return;  // nobody waits on that value
    SetEvent(event);
    CloseHandle(event);
}

}  // namespace qmxsim
