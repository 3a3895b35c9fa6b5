// Sleeping on a word of the shared block across processes, with named
// manual-reset events: one for each value the word has held while a thread
// slept on it. A sleeper creates the event of the value it saw before it
// looks at the word again; a waker moves the word on and then sets the event
// of the value it moved from, which wakes every sleeper of that value.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32/machine_objects.h"
#include "platform/win32/thread_timer.h"

namespace vorn::platform {

namespace {

using win32::Win32MachineObjects;

// A sleep never longer than this; a caller with a later deadline looks again.
constexpr uint64_t kLongestSleepMs = 3'600'000;

std::string EventName(MachineObjects& objects, const WakeWord& word, uint32_t value) {
    auto& o = static_cast<Win32MachineObjects&>(objects);
    auto offset = static_cast<unsigned long>(reinterpret_cast<const char*>(&word) - static_cast<const char*>(o.block));
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "_Wake_%lx_%lx", offset, static_cast<unsigned long>(value));
    return o.blockName + suffix;
}

// Waits for the event or the time, whichever comes first.
void WaitForEventOrTime(HANDLE event, uint32_t ms) {
    if (HANDLE timer = win32::ArmThreadTimer(ms)) {
        HANDLE both[] = {event, timer};
        WaitForMultipleObjects(2, both, FALSE, INFINITE);
    } else {
        WaitForSingleObject(event, ms);
    }
}

}  // namespace

// The count of sleepers lets a waker skip opening the event when nobody
// sleeps. Each side writes its own word, then reads the other's, both
// sequentially consistent: either the sleeper sees the word moved on or the
// waker sees the sleeper, whose event exists by then.
void SleepWhileUnchanged(MachineObjects& objects, WakeWord& word, uint32_t seen, uint64_t dueTick) {
    uint64_t now = GetTickCount64();
    if (dueTick <= now) return;
    auto ms = static_cast<uint32_t>(dueTick - now < kLongestSleepMs ? dueTick - now : kLongestSleepMs);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, EventName(objects, word, seen).c_str());
    if (!event) {
        SleepMs(1);  // no event to wait on: the shortest wait there is
        return;
    }
    word.sleepers.fetch_add(1, std::memory_order_seq_cst);
    if (word.sequence.load(std::memory_order_seq_cst) == seen) WaitForEventOrTime(event, ms);
    word.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    CloseHandle(event);
}

void AdvanceAndWake(MachineObjects& objects, WakeWord& word) {
    uint32_t before = word.sequence.fetch_add(1, std::memory_order_seq_cst);
    if (word.sleepers.load(std::memory_order_seq_cst) == 0) return;
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, EventName(objects, word, before).c_str());
    if (!event) return;  // its sleepers have gone
    SetEvent(event);
    CloseHandle(event);
}

}  // namespace vorn::platform
