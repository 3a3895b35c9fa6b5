// Sleeping on a word of the shared block across processes, with an event for
// each value the word has held (os/win32/value_event.h), named after the block
// and the word's place in it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "os/win32/value_event.h"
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
    HANDLE event = os::win32::OpenValueEvent(EventName(objects, word, seen));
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
    os::win32::SetValueEvent(EventName(objects, word, before));
}

}  // namespace vorn::platform
