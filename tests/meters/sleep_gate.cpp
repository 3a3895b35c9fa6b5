/*
 * Makes a sleeping thread and a test take turns under one mutex and one condition variable. Wait
 * records the length and blocks; AwaitSleep sees it blocked, and Release lets it go and waits for
 * that sleep to end. Once RunFree is called, sleeps are still recorded but no longer block.
 */
#include "tests/meters/sleep_gate.h"

namespace vorn::test {

SleepGate& SleepGate::Instance() {
    static SleepGate gate;
    return gate;
}

void SleepGate::Sleep(uint32_t ms) { Instance().Wait(ms); }

void SleepGate::Wait(uint32_t ms) {
    std::unique_lock lock(mutex_);
    sleeps_.push_back(ms);
    if (free_) {
        ++ended_;
        return;
    }
    sleeping_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_ || free_; });
    sleeping_ = released_ = false;
    ++ended_;
    changed_.notify_all();
}

std::optional<uint32_t> SleepGate::AwaitSleep(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [this] { return sleeping_ && !released_; })) return std::nullopt;
    return sleeps_.back();
}

void SleepGate::Release() {
    std::unique_lock lock(mutex_);
    if (!sleeping_) return;
    // The number of the sleep being ended: for the third, wait until ended_ reaches 3.
    const std::size_t releasing = sleeps_.size();
    released_ = true;
    changed_.notify_all();
    // Back only once that sleep is over, so the next AwaitSleep sees the next one.
    changed_.wait(lock, [&] { return ended_ >= releasing || free_; });
}

void SleepGate::RunFree() {
    std::lock_guard lock(mutex_);
    free_ = true;
    changed_.notify_all();
}

std::vector<uint32_t> SleepGate::Sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace vorn::test
