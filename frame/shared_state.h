// The state block shared by every process that has the library loaded.
//
// Every field is an atomic, so a field read or written without the state lock
// is never a data race; under the lock, relaxed accesses cost nothing extra.
// Fixed-width fields only: processes of either word size see one layout.
#ifndef VORN_FRAME_SHARED_STATE_H
#define VORN_FRAME_SHARED_STATE_H

#include <atomic>
#include <cstdint>

namespace vorn {

using AtomicU8 = std::atomic<uint8_t>;
using AtomicU16 = std::atomic<uint16_t>;
using AtomicU32 = std::atomic<uint32_t>;

static_assert(AtomicU8::is_always_lock_free && AtomicU16::is_always_lock_free && AtomicU32::is_always_lock_free,
              "shared atomics must be address-free");

constexpr int kSwitchCount = 32;
constexpr int kOutputCount = 32;
constexpr int kMeterCount = 32;
constexpr int kGeneratorCount = 5;
constexpr int kTraceFileNameSize = 260;
// Owner records, one per owner seat of the platform (frame/owners.h).
constexpr int kOwnerRecordCount = 128;
// Room for the driver events on their way to the input image, and for what
// the input subsystem keeps of the image's changes. The frame fixes only the
// room's size and alignment; the input subsystem owns its layout, and its
// empty state is all zeros.
constexpr int kInputEventAreaSize = 512;

struct BlinkGenerator {
    AtomicU8 reload;   // steps per phase
    AtomicU8 counter;  // steps left in the current phase
    AtomicU8 phase;    // 0 or 1
};

struct FlashPattern {
    AtomicU32 length;    // number of steps; 0: no pattern
    AtomicU32 position;  // step played next
    AtomicU32 bitsLow;   // steps 0..31
    AtomicU32 bitsHigh;  // steps 32..63
};

// What the holder of one owner seat owns, and for how long it has said it
// goes on working (frame/owners.h).
struct OwnerRecord {
    AtomicU8 kind;           // frame::OwnerKind; 0: nothing
    AtomicU8 fenced;         // taken from its owner without the state lock: its repair is owed
    AtomicU16 datum;         // which one of that kind (an output number, say)
    AtomicU32 epoch;         // moves on whenever the record changes hands
    AtomicU32 leaseUntilMs;  // low 32 bits of the lease clock; 0: no lease
    AtomicU32 pid;           // the owner's process
};

struct SharedIoState {
    AtomicU32 riseCount[kSwitchCount];
    AtomicU32 fallCount[kSwitchCount];
    AtomicU32 latchedInputWord;
    AtomicU32 previousInputWord;
    AtomicU32 inputWord;
    AtomicU32 sramBlock;
    AtomicU8 deviceOpen;
    AtomicU8 meterThreadRunning;
    AtomicU8 outputsStarted;
    AtomicU8 lampThreadRunning;
    char traceFileName[kTraceFileNameSize];  // set by the creator, never changed
    AtomicU32 outputInvertMask;
    AtomicU8 meterPulseActive[kMeterCount];
    AtomicU32 lampThreadId;
    AtomicU32 meterTable[kMeterCount];  // MeterEntry as one u32: unitsPerPulse << 16 | output
    AtomicU32 meterPending[kMeterCount];
    AtomicU32 lampThreadHandle;
    AtomicU32 outputWord;
    FlashPattern flashPatterns[kOutputCount];
    AtomicU8 outputMode[kOutputCount];
    BlinkGenerator generators[kGeneratorCount];

    // Beyond the classic block.
    AtomicU16 meterPulseOutput[kMeterCount];  // output a running pulse switched on

    // Crash safety: who owns what, and what a dead owner left.
    OwnerRecord owners[kOwnerRecordCount];
    AtomicU8 stateRepairOwed;                       // the state lock was taken from a dead holder; not yet repaired
    AtomicU8 meterPassOpen;                         // a pulse-on pass is under way (meters/meter_pulsing.h)
    AtomicU16 eventReceiverSeat;                    // owner seat of the process whose callback the driver calls
    AtomicU32 meterPendingAfterPulse[kMeterCount];  // meterPending once the pulse in flight is taken
    AtomicU32 meterPulseSinceMs[kMeterCount];       // low 32 bits of the tick the pulse began
    AtomicU32 meterLastOffMs;                       // low 32 bits of the tick of the last pulse-off pass
    // Frozen owners: where the lamp thread's record is, and who holds the state lock.
    AtomicU16 lampSeat;            // seat of the running lamp thread's record
    AtomicU32 stateLockHolderPid;  // process of the outermost holder of the state lock
    AtomicU32 stateLockHolds;      // outermost holds so far: unchanged while one hold lasts
    alignas(8) unsigned char inputEventArea[kInputEventAreaSize];
};

// Writes the initial values into freshly created (zeroed) memory.
void InitSharedIoState(void* block);

}  // namespace vorn

#endif
