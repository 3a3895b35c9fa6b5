// Owners that any process can check. Whatever in the shared block belongs to
// a thread (the lamp thread, the meter thread, a motor output a payout switched
// on, the process whose callback the driver calls) is recorded in the owner
// record of an owner seat that the thread holds for as long as it owns. A
// seat falls free when its thread ends, however it ends, so a record whose
// seat can be taken has lost its owner: whichever process finds that, under
// the state lock, runs the repair of the record's kind and frees the record.
//
// Who checks: the lamp thread on its ticks (the machine's watchdog), the
// stand-by that takes the lamp thread over, device start-up, meter additions
// and payouts, and the first holder of the state lock after a holder died
// or after a record was fenced without the lock (after the state repairs:
// what the dead holder may have left half written).
#ifndef VORN_FRAME_OWNERS_H
#define VORN_FRAME_OWNERS_H

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace vorn::frame {

enum class OwnerKind : uint8_t {
    kNone = 0,
    kLampThread = 1,   // the machine's lamp thread, on LampSeat(); datum: its process's seat
    kMeterThread = 2,  // the machine's meter thread
    kProcess = 3,      // a process that started the device, held by its lamp thread or stand-by
    kOutput = 4,       // an output a thread switched on and must switch off; datum: the output number
};
constexpr int kOwnerKindCount = 5;

// The lamp thread's first seat: the stand-bys of every process wait on the
// seat of the running lamp thread's record, this one unless a lamp thread
// was taken over from a frozen one (its seat stays with it).
constexpr uint32_t kLampSeat = 0;
constexpr uint16_t kNoSeat = 0xFFFF;

// A lost owner's repair, run under the state lock by the process that found it.
using OwnerRepair = void (*)(uint32_t seat, uint16_t datum);
void SetOwnerRepair(OwnerKind kind, OwnerRepair repair);
// Run at the end of every owner check (a repair that must wait for a process
// able to make it, say). Adding the same check twice adds it once.
void AddOwnerCheck(void (*check)());
// Run first by the holder that took the state lock from a dead one.
void AddStateRepair(void (*repair)());

// What an owner keeps of its record: the seat, and the epoch the record had
// when it became the owner's. A record's epoch moves on whenever it changes
// hands, so a claim whose epoch is no longer its record's was taken from its
// owner (or let go), and the owner acts on it no more.
struct OwnerClaim {
    uint16_t seat = kNoSeat;
    uint32_t epoch = 0;
    bool Held() const { return seat != kNoSeat; }
};

// A claim that several threads read (a thread, its starter, a process exit):
// stored whole, the epoch before the seat.
struct SharedClaim {
    std::atomic<uint16_t> seat{kNoSeat};
    std::atomic<uint32_t> epoch{0};
    void Store(OwnerClaim claim) {
        epoch.store(claim.epoch);
        seat.store(claim.seat);
    }
    OwnerClaim Load() const { return {seat.load(), epoch.load()}; }
    OwnerClaim Exchange(OwnerClaim claim) {
        OwnerClaim old = Load();
        Store(claim);
        return old;
    }
};

// Leases. A thread that lives but makes no progress (its process stopped,
// held in a debugger, swapped out) keeps its seat, yet is as dangerous as a
// dead one. So an owner may take a lease: it renews it while it works, and a
// record whose lease has lapsed is taken from it by whoever checks the owners,
// exactly as from a lost one, except that the seat stays with the frozen
// thread. When that thread runs again it finds its claim gone and steps down
// without acting on it. 0 ms: no lease, the record lives while its seat is held.
//
// The lease clock: milliseconds of the machine's monotonic clock, low 32 bits.
uint32_t LeaseClockMs();

// Under the state lock: a free seat (never kLampSeat) recorded as owning
// `kind`, for a thread about to be started to take with TakeReservedSeat while
// the reserving caller still holds the lock. No seat (claim not Held) when
// every seat is in use.
OwnerClaim ReserveOwnerSeat(OwnerKind kind, uint16_t datum, uint32_t leaseMs = 0);
void TakeReservedSeat(uint16_t seat);
// A free seat recorded as owning `kind`, held by the calling thread from now
// on; not Held when every seat is in use. Takes the state lock.
OwnerClaim ClaimOwnerSeat(OwnerKind kind, uint16_t datum, uint32_t leaseMs = 0);
// Frees the claim's record and lets go of its seat if the calling thread holds
// it. With handOver the kind's repair runs first, as for an owner that was
// lost: a process that leaves hands its duties on. A claim that was taken from
// its owner frees nothing: the record is someone else's now. Takes the state lock.
void ReleaseOwnerSeat(OwnerClaim claim, bool handOver = false);
// Under the state lock: gives the seat's record to the caller (a seat it holds,
// or the record of a frozen owner it takes over).
OwnerClaim RecordOwner(uint32_t seat, OwnerKind kind, uint16_t datum, uint32_t leaseMs = 0);
// Under the state lock: takes the seat's record from its owner (frozen), whose
// claim fails from now on; its seat stays with it.
void DropRecord(uint32_t seat);
OwnerKind RecordedKind(uint32_t seat);
uint16_t RecordedDatum(uint32_t seat);
// The claim's record is still its owner's. Under the state lock it stays so
// until the lock is let go; without it, only a fence without the lock can
// take it meanwhile.
bool StillOwns(OwnerClaim claim);
// Renews the claim's lease to `ms` from now, without the lock. False, with
// nothing renewed, when the claim was taken.
bool RenewLease(OwnerClaim claim, uint32_t ms);
// A lapsed lease alone does not make an owner frozen: on a machine with more
// work than processors a thread that runs may wait that long for one. The
// owner is taken for frozen once its lease has lapsed and its process is
// stopped (a signal, a debugger), or once it has lapsed for this long
// whatever the process does (swapped out, say).
constexpr uint32_t kLapsedWhateverMs = 1000;
// The seat's record's owner is frozen by the rule above.
bool OwnerFrozen(uint32_t seat);
// The same rule for the holder of the state lock: `heldMs` into one hold.
bool HolderFrozen(uint32_t pid, uint32_t heldMs);
// Under the state lock: the seat's record names an owner whose thread lives
// and whose lease, if it has one, holds.
bool OwnerLives(uint32_t seat);

// Takes a claim whose lease has lapsed from its owner without the state lock,
// for what must stop even while a frozen process holds the lock (a motor):
// the record is marked fenced and stays, its repair owed to the next holder
// of the state lock. False when the record had changed hands already.
bool FenceWithoutLock(uint32_t seat, uint32_t epoch);
uint32_t RecordedEpoch(uint32_t seat);
bool RecordFenced(uint32_t seat);

// The calling thread's own seats, taken directly (the lamp seat).
platform::Take TryTakeSeat(uint32_t seat);
platform::Take TakeSeat(uint32_t seat, uint32_t timeoutMs);
void LeaveSeat(uint32_t seat);

// Checks every record and repairs what lost owners left, takes records whose
// lease lapsed from their frozen owners (and repairs them alike), then runs
// the added checks. Takes the state lock. Does nothing in a process that is
// leaving.
void CheckOwners();

// The state repairs, then the owner checks; clears stateRepairOwed. Caller
// holds the state lock. Run by the state lock itself.
void RepairAfterTakeover();

// This process is leaving: it checks and repairs nothing more (another
// process will), and starts nothing.
void SetLeaving(bool leaving);
bool Leaving();

}  // namespace vorn::frame

#endif
