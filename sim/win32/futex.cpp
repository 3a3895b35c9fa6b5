// Waiting on a word of the board across processes, with an event per word
// and value (os/win32/value_event.h).
#include <windows.h>

#include "os/win32/object_owner.h"
#include "os/win32/value_event.h"
#include "sim/board_layout.h"
#include "sim/futex.h"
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
    HANDLE event = vorn::os::win32::OpenValueEvent(EventName(board, word, expected));
    if (event && GetLastError() == ERROR_ALREADY_EXISTS && vorn::os::win32::MadeByAnotherUser(event)) {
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
    vorn::os::win32::SetValueEvent(EventName(board, word, before));
}

}  // namespace qmxsim
