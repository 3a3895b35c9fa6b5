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
// (after the state repairs: what the dead holder may have left half written).
#ifndef VORN_FRAME_OWNERS_H
#define VORN_FRAME_OWNERS_H

#include <cstdint>

#include "platform/platform.h"

namespace vorn::frame {

enum class OwnerKind : uint8_t {
    kNone = 0,
    kLampThread = 1,   // the machine's lamp thread, always on kLampSeat; datum: its process's seat
    kMeterThread = 2,  // the machine's meter thread
    kProcess = 3,      // a process that started the device, held by its lamp thread or stand-by
    kOutput = 4,       // an output a thread switched on and must switch off; datum: the output number
};
constexpr int kOwnerKindCount = 5;

// The lamp thread's seat: the stand-bys of every process wait on it.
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

// Under the state lock: a free seat (never kLampSeat) recorded as owning
// `kind`, for a thread about to be started to take with TakeReservedSeat while
// the reserving caller still holds the lock. kNoSeat when every seat is in use.
uint16_t ReserveOwnerSeat(OwnerKind kind, uint16_t datum);
void TakeReservedSeat(uint16_t seat);
// A free seat recorded as owning `kind`, held by the calling thread from now
// on; kNoSeat when every seat is in use. Takes the state lock.
uint16_t ClaimOwnerSeat(OwnerKind kind, uint16_t datum);
// Frees the record and lets go of the seat if the calling thread holds it. With
// handOver the kind's repair runs first, as for an owner that was lost: a
// process that leaves hands its duties on. Takes the state lock.
void ReleaseOwnerSeat(uint16_t seat, bool handOver = false);
// Under the state lock, for a seat the calling thread holds.
void RecordOwner(uint32_t seat, OwnerKind kind, uint16_t datum);
OwnerKind RecordedKind(uint32_t seat);
uint16_t RecordedDatum(uint32_t seat);
// Under the state lock: the seat's record names an owner whose thread lives.
bool OwnerLives(uint32_t seat);

// The calling thread's own seats, taken directly (the lamp seat).
platform::Take TryTakeSeat(uint32_t seat);
platform::Take TakeSeat(uint32_t seat, uint32_t timeoutMs);
void LeaveSeat(uint32_t seat);

// Checks every record and repairs what lost owners left, then runs the added
// checks. Takes the state lock. Does nothing in a process that is leaving.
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
