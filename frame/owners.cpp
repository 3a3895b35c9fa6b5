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

bool Lapsed(uint32_t leaseUntil, uint32_t now) { return leaseUntil != 0 && static_cast<int32_t>(now - leaseUntil) > 0; }

// 0 stands for "no lease", so a lease that would end at 0 ends a millisecond later.
uint32_t LeaseEnd(uint32_t ms) {
    if (ms == 0) return 0;
    uint32_t end = LeaseClockMs() + ms;
    return end == 0 ? 1 : end;
}

// The epoch moves on with a read-modify-write: a fence without the lock may
// be trying to move it at the same moment, and one of the two must see the other.
void Clear(OwnerRecord& record) {
    record.kind.store(0, kRelaxed);
    record.datum.store(0, kRelaxed);
    record.leaseUntilMs.store(0, kRelaxed);
    record.fenced.store(0, kRelaxed);
    record.epoch.fetch_add(1, std::memory_order_acq_rel);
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

OwnerClaim ClaimFreeSeat(OwnerKind kind, uint16_t datum, uint32_t leaseMs, bool keep) {
    StateLockGuard hold;
    uint16_t seat = FindFreeSeat(keep);
    if (seat == kNoSeat) return {};
    return RecordOwner(seat, kind, datum, leaseMs);
}

// What one record needs, if anything: its owner is gone (the seat was free
// and is the checker's now), was fenced without the lock, or is frozen.
enum class Finding : uint8_t { kLives, kGone, kFenced, kFrozen };

Finding Examine(uint32_t seat) {
    OwnerRecord& record = Record(seat);
    // Busy: its thread lives (or it is this thread's own).
    if (platform::Got(platform::TryTakeSeat(Seats(), seat))) return Finding::kGone;
    if (record.fenced.load(kRelaxed) != 0) return Finding::kFenced;
    if (platform::HoldsSeat(Seats(), seat)) return Finding::kLives;
    return OwnerFrozen(seat) ? Finding::kFrozen : Finding::kLives;
}

}  // namespace

uint32_t LeaseClockMs() { return static_cast<uint32_t>(platform::MonotonicNs() / 1000000u); }

void SetOwnerRepair(OwnerKind kind, OwnerRepair repair) { repairs[static_cast<int>(kind)].store(repair); }
void AddOwnerCheck(void (*check)()) { ownerChecks.Add(check); }
void AddStateRepair(void (*repair)()) { stateRepairs.Add(repair); }

OwnerClaim RecordOwner(uint32_t seat, OwnerKind kind, uint16_t datum, uint32_t leaseMs) {
    OwnerRecord& record = Record(seat);
    record.fenced.store(0, kRelaxed);
    record.leaseUntilMs.store(LeaseEnd(leaseMs), kRelaxed);
    record.pid.store(internal::ThisProcessId(), kRelaxed);
    record.datum.store(datum, kRelaxed);
    record.kind.store(static_cast<uint8_t>(kind), kRelaxed);
    uint32_t epoch = record.epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
    return {static_cast<uint16_t>(seat), epoch};
}

void DropRecord(uint32_t seat) { Clear(Record(seat)); }

OwnerKind RecordedKind(uint32_t seat) { return static_cast<OwnerKind>(Record(seat).kind.load(kRelaxed)); }
uint16_t RecordedDatum(uint32_t seat) { return Record(seat).datum.load(kRelaxed); }
uint32_t RecordedEpoch(uint32_t seat) { return Record(seat).epoch.load(std::memory_order_acquire); }
bool RecordFenced(uint32_t seat) { return Record(seat).fenced.load(kRelaxed) != 0; }

OwnerClaim ReserveOwnerSeat(OwnerKind kind, uint16_t datum, uint32_t leaseMs) {
    return ClaimFreeSeat(kind, datum, leaseMs, false);
}

void TakeReservedSeat(uint16_t seat) {
    // Free: its reserver holds the state lock, so nobody else takes it, and
    // its last holder has gone.
    while (!platform::Got(platform::TakeSeat(Seats(), seat, 1000))) {
    }
}

OwnerClaim ClaimOwnerSeat(OwnerKind kind, uint16_t datum, uint32_t leaseMs) {
    return ClaimFreeSeat(kind, datum, leaseMs, true);
}

void ReleaseOwnerSeat(OwnerClaim claim, bool handOver) {
    if (!claim.Held() || claim.seat >= platform::kOwnerSeatCount) return;
    StateLockGuard hold;
    if (StillOwns(claim)) {
        if (handOver) RunRepair(claim.seat);
        Clear(Record(claim.seat));
    }
    platform::LeaveSeat(Seats(), claim.seat);
}

bool StillOwns(OwnerClaim claim) {
    if (!claim.Held() || claim.seat >= platform::kOwnerSeatCount) return false;
    OwnerRecord& record = Record(claim.seat);
    return record.epoch.load(std::memory_order_acquire) == claim.epoch && record.fenced.load(kRelaxed) == 0 &&
           record.kind.load(kRelaxed) != 0;
}

bool RenewLease(OwnerClaim claim, uint32_t ms) {
    if (!StillOwns(claim)) return false;
    Record(claim.seat).leaseUntilMs.store(LeaseEnd(ms), kRelaxed);
    // A fence between the look and the store leaves a lease on a record that
    // is no longer this owner's; its next holder writes its own.
    return StillOwns(claim);
}

bool OwnerFrozen(uint32_t seat) {
    OwnerRecord& record = Record(seat);
    uint32_t leaseUntil = record.leaseUntilMs.load(kRelaxed);
    uint32_t now = LeaseClockMs();
    if (!Lapsed(leaseUntil, now)) return false;
    return HolderFrozen(record.pid.load(kRelaxed), now - leaseUntil);
}

bool HolderFrozen(uint32_t pid, uint32_t heldMs) {
    return heldMs >= kLapsedWhateverMs || platform::ProcessIsStopped(pid);
}

bool OwnerLives(uint32_t seat) {
    OwnerRecord& record = Record(seat);
    if (record.kind.load(kRelaxed) == 0) return false;
    Finding finding = Examine(seat);
    // Lost; its check will repair it. The record stays for that.
    if (finding == Finding::kGone) platform::LeaveSeat(Seats(), seat);
    return finding == Finding::kLives;
}

bool FenceWithoutLock(uint32_t seat, uint32_t epoch) {
    OwnerRecord& record = Record(seat);
    if (!record.epoch.compare_exchange_strong(epoch, epoch + 1, std::memory_order_acq_rel)) return false;
    record.fenced.store(1, kRelaxed);
    // The next holder of the state lock makes the repair, the image's resend first.
    State().stateRepairOwed.store(1, std::memory_order_seq_cst);
    return true;
}

platform::Take TryTakeSeat(uint32_t seat) { return platform::TryTakeSeat(Seats(), seat); }
platform::Take TakeSeat(uint32_t seat, uint32_t timeoutMs) { return platform::TakeSeat(Seats(), seat, timeoutMs); }
void LeaveSeat(uint32_t seat) { platform::LeaveSeat(Seats(), seat); }

namespace {

// Repairs and frees every record whose owner is gone, was fenced without the
// lock, or is frozen; with fencedOnly, only those fenced without the lock.
// Repaired before the record goes, so a repair cut short by a death is made
// again by the next holder. A frozen owner keeps its seat: only the record goes.
void RepairLostRecords(bool fencedOnly) {
    for (uint32_t seat = 0; seat < platform::kOwnerSeatCount; ++seat) {
        OwnerRecord& record = Record(seat);
        if (record.kind.load(kRelaxed) == 0 || (fencedOnly && record.fenced.load(kRelaxed) == 0)) continue;
        Finding finding = Examine(seat);
        if (finding == Finding::kLives) continue;
        RunRepair(seat);
        Clear(record);
        if (finding == Finding::kGone) platform::LeaveSeat(Seats(), seat);
    }
}

}  // namespace

void CheckOwners() {
    if (Leaving()) return;
    StateLockGuard hold;
    RepairLostRecords(false);
    ownerChecks.RunAll();
}

void RepairAfterTakeover() {
    if (Leaving()) return;
    State().stateRepairOwed.store(0, kRelaxed);
    // Records fenced without the lock first: their outputs were sent off
    // behind the image's back, and the state repairs' resend of the image
    // must not switch them on again.
    RepairLostRecords(true);
    stateRepairs.RunAll();
    CheckOwners();
}

void SetLeaving(bool isLeaving) { leaving.store(isLeaving); }
bool Leaving() { return leaving.load(std::memory_order_relaxed); }

}  // namespace vorn::frame
