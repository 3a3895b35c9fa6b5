#include "frame/owners.h"

#include <atomic>

#include "frame/frame.h"
#include "frame/frame_internal.h"
#include "frame/state_lock.h"

namespace vorn::frame {

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr int kMaxHooks = 8;
static_assert(kOwnerRecordCount == static_cast<int>(platform::kOwnerSeatCount));

// This process's hooks, set at attach by the subsystems that record owners.
std::atomic<OwnerRepair> repairs[kOwnerKindCount];

struct HookList {
    std::atomic<void (*)()> hooks[kMaxHooks];
    void Add(void (*hook)()) {
        for (auto& slot : hooks) {
            void (*seen)() = nullptr;
            if (slot.compare_exchange_strong(seen, hook) || seen == hook) return;
        }
    }
    void RunAll() {
        for (auto& slot : hooks) {
            if (auto hook = slot.load()) hook();
        }
    }
};
HookList ownerChecks;
HookList stateRepairs;

std::atomic<bool> leaving{false};

platform::OwnerSeats& Seats() { return *internal::Machine().seats; }
OwnerRecord& Record(uint32_t seat) { return State().owners[seat]; }

void Clear(OwnerRecord& record) {
    record.kind.store(0, kRelaxed);
    record.datum.store(0, kRelaxed);
}

void RunRepair(uint32_t seat) {
    OwnerRecord& record = Record(seat);
    auto kind = record.kind.load(kRelaxed);
    if (kind >= kOwnerKindCount) return;
    if (OwnerRepair repair = repairs[kind].load()) repair(seat, record.datum.load(kRelaxed));
}

// A seat that no record names: taken to see that it is free (also when a
// holder that had no record left it), then kept for the caller or let go.
uint16_t FindFreeSeat(bool keep) {
    for (uint32_t seat = kLampSeat + 1; seat < platform::kOwnerSeatCount; ++seat) {
        if (Record(seat).kind.load(kRelaxed) != 0) continue;
        if (!platform::Got(platform::TryTakeSeat(Seats(), seat))) continue;
        if (!keep) platform::LeaveSeat(Seats(), seat);
        return static_cast<uint16_t>(seat);
    }
    return kNoSeat;
}

}  // namespace

void SetOwnerRepair(OwnerKind kind, OwnerRepair repair) { repairs[static_cast<int>(kind)].store(repair); }
void AddOwnerCheck(void (*check)()) { ownerChecks.Add(check); }
void AddStateRepair(void (*repair)()) { stateRepairs.Add(repair); }

void RecordOwner(uint32_t seat, OwnerKind kind, uint16_t datum) {
    OwnerRecord& record = Record(seat);
    record.datum.store(datum, kRelaxed);
    record.kind.store(static_cast<uint8_t>(kind), kRelaxed);
}

OwnerKind RecordedKind(uint32_t seat) { return static_cast<OwnerKind>(Record(seat).kind.load(kRelaxed)); }
uint16_t RecordedDatum(uint32_t seat) { return Record(seat).datum.load(kRelaxed); }

uint16_t ReserveOwnerSeat(OwnerKind kind, uint16_t datum) {
    StateLockGuard hold;
    uint16_t seat = FindFreeSeat(false);
    if (seat != kNoSeat) RecordOwner(seat, kind, datum);
    return seat;
}

void TakeReservedSeat(uint16_t seat) {
    // Free: its reserver holds the state lock, so nobody else takes it, and
    // its last holder has gone.
    while (!platform::Got(platform::TakeSeat(Seats(), seat, 1000))) {
    }
}

uint16_t ClaimOwnerSeat(OwnerKind kind, uint16_t datum) {
    StateLockGuard hold;
    uint16_t seat = FindFreeSeat(true);
    if (seat != kNoSeat) RecordOwner(seat, kind, datum);
    return seat;
}

void ReleaseOwnerSeat(uint16_t seat, bool handOver) {
    if (seat >= platform::kOwnerSeatCount) return;
    StateLockGuard hold;
    if (handOver) RunRepair(seat);
    Clear(Record(seat));
    platform::LeaveSeat(Seats(), seat);
}

bool OwnerLives(uint32_t seat) {
    if (Record(seat).kind.load(kRelaxed) == 0) return false;
    if (platform::HoldsSeat(Seats(), seat)) return true;
    platform::Take take = platform::TryTakeSeat(Seats(), seat);
    if (!platform::Got(take)) return true;
    // Lost; its check will repair it. The record stays for that.
    platform::LeaveSeat(Seats(), seat);
    return false;
}

platform::Take TryTakeSeat(uint32_t seat) { return platform::TryTakeSeat(Seats(), seat); }
platform::Take TakeSeat(uint32_t seat, uint32_t timeoutMs) { return platform::TakeSeat(Seats(), seat, timeoutMs); }
void LeaveSeat(uint32_t seat) { platform::LeaveSeat(Seats(), seat); }

void CheckOwners() {
    if (Leaving()) return;
    StateLockGuard hold;
    for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
        if (Record(seat).kind.load(kRelaxed) == 0) continue;
        // Busy: its thread lives (or it is this thread's own).
        if (!platform::Got(platform::TryTakeSeat(Seats(), seat))) continue;
        // Repaired before the record goes, so a repair cut short by a death
        // is made again by the next holder.
        RunRepair(seat);
        Clear(Record(seat));
        platform::LeaveSeat(Seats(), seat);
    }
    ownerChecks.RunAll();
}

void RepairAfterTakeover() {
    if (Leaving()) return;
    State().stateRepairOwed.store(0, kRelaxed);
    stateRepairs.RunAll();
    CheckOwners();
}

void SetLeaving(bool isLeaving) { leaving.store(isLeaving); }
bool Leaving() { return leaving.load(std::memory_order_relaxed); }

}  // namespace vorn::frame
