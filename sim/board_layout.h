// The simulated board as it lives in shared memory: one Board per machine (per
// board name), mapped by every process that uses the driver. Fields are plain
// and guarded by Board::lock unless they are std::atomic; the atomics are the
// few that threads read without the lock (clock, wake words, flags).
//
// The layout is the same for 32-bit and 64-bit processes, so both share one
// board: fixed-width fields only (no pointer, size_t, long or bool), every gap
// before an 8-byte field a named reserved field, and the sizes at the end
// pinned for both. A change of layout changes them and kLayoutVersion.
#ifndef QMXSIM_BOARD_LAYOUT_H
#define QMXSIM_BOARD_LAYOUT_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "driver/driver_records.h"
#include "sim/history_ring.h"
#include "sim/qmxsim.h"
#include "sim/robust_mutex.h"

namespace qmxsim {

constexpr uint32_t kBoardMagic = 0x53584D51;  // "QMXS"
constexpr uint32_t kLayoutVersion = 3;
constexpr uint64_t kNever = UINT64_MAX;
constexpr int kSwitches = 32;
constexpr int kInputConfigPorts = 32;
constexpr int kProcessSlots = 64;
constexpr int kEventRing = 4096;
constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kSramBankSpan = 4 * kMiB;  // room for the largest bank in the file
constexpr uint64_t kSramFileSize = kSramBankSpan * QMXSIM_SRAM_BANKS;
constexpr uint64_t kNsPerMs = 1000 * 1000;

static_assert(std::atomic<uint64_t>::is_always_lock_free, "atomics in shared memory must be address-free");
static_assert(std::atomic<uint32_t>::is_always_lock_free, "atomics in shared memory must be address-free");

// One process attached to the board. Its board thread holds `alive` for as long
// as the process uses the board, so anyone can tell a live process from a dead
// one (EOWNERDEAD) without trusting pids.
struct ProcessSlot {
    RobustMutex alive;
    int32_t pid;                     // under Board::lock
    uint32_t generation;             // under Board::lock; grows at every claim
    std::atomic<uint32_t> wake_seq;  // futex: this process's board thread has something to look at
    uint32_t reserved;
};

struct ClockState {
    std::atomic<uint32_t> manual;
    uint32_t reserved;
    std::atomic<uint64_t> manual_now_ns;
    std::atomic<int64_t> offset_ns;  // added to CLOCK_MONOTONIC in real mode
};

struct InputState {
    uint32_t manual_word;    // levels set through the control interface (0 = made)
    uint32_t raw_word;       // levels at the contacts: manual AND hopper sensors
    uint32_t reported_word;  // debounced levels: what port reads and events report
    uint32_t reserved;
    uint64_t raw_since_ns[kSwitches];
    uint64_t pulse_end_ns[kSwitches];  // kNever when no pulse is running
    uint8_t enabled[kInputConfigPorts];
    uint8_t bit_mask[kInputConfigPorts];
    uint8_t debounce_ms[kInputConfigPorts];
};

struct PendingEvent {
    uint8_t port;
    uint8_t bit;
    uint8_t reserved[2];
    int32_t level;
};

struct EventQueue {
    uint64_t head;                    // next to take
    uint64_t tail;                    // next to fill
    uint64_t queued;                  // ever pushed
    uint64_t discarded;               // pushed and then dropped without delivery
    std::atomic<uint64_t> delivered;  // callbacks that returned
    PendingEvent ring[kEventRing];
};

struct DeviceState {
    uint8_t open;
    uint8_t reserved[3];
    int32_t receiver_slot;  // -1 when no callback is registered
    uint32_t receiver_generation;
};

struct OutputState {
    uint32_t word;
    uint32_t reserved;
    HistoryRing<qmxsim_output_change, QMXSIM_OUTPUT_HISTORY_CAPACITY> history;
};

// What the control interface did to the switches and hoppers.
using InputHistory = HistoryRing<qmxsim_input_change, QMXSIM_INPUT_HISTORY_CAPACITY>;

struct Meter {
    int32_t output;
    uint32_t min_on_ms;
    uint32_t count;
    uint32_t short_pulses;
    uint8_t on;
    uint8_t reserved[7];
    uint64_t on_since_ns;
};

struct Hopper {
    uint8_t fitted;
    uint8_t motor_on;
    uint8_t jammed;
    uint8_t coin_resting;
    uint8_t coin_on_sensor;  // passing coins hold the sensor made
    uint8_t reserved[3];
    uint32_t chatter_ms;
    int32_t coins_left;
    uint32_t coins_out;
    uint32_t reserved2;
    uint64_t motor_run_ns;
    uint64_t motor_on_since_ns;
    uint64_t progress_ns;     // how far the next coin has come while the motor ran
    uint64_t next_coin_ns;    // kNever unless the motor runs and a coin can leave
    uint64_t release_ns;      // sensor opens when the last coin has passed; kNever none
    uint64_t bounce_open_ns;  // chatter steps of the arriving coin; kNever none
    uint64_t bounce_made_ns;
    qmxsim_hopper_config config;
};

struct SramConfig {
    int32_t banks;
    int32_t bank_mib;
    int8_t alias[QMXSIM_SRAM_BANKS];
};

struct FaultRule {
    uint8_t used;
    uint8_t reserved[3];
    int32_t remaining;  // > 0, or QMXSIM_FAULT_UNTIL_CLEARED
    qmxsim_fault rule;
};

using Journal = HistoryRing<qmxsim_journal_entry, QMXSIM_JOURNAL_CAPACITY>;

// The request whose caller is kept waiting after it (qmxsim_hold_set).
struct RequestHold {
    uint64_t seq;                   // journal sequence to hold at; 0 none
    int32_t held_pid;               // caller waiting there now; 0 none
    std::atomic<uint32_t> changed;  // futex: a caller was held, or the hold was set anew
};

struct Board {
    std::atomic<uint32_t> magic;  // stored last by the creator
    uint32_t layout_version;
    uint64_t layout_size;
    std::atomic<uint32_t> powered_off;
    std::atomic<uint32_t> wake_seq;       // futex: board threads without a slot (and all at power-off)
    std::atomic<uint32_t> delivered_seq;  // futex: a batch of events was delivered
    uint32_t reserved;
    std::atomic<uint64_t> next_due_ns;  // earliest timed change, kNever if none
    RobustMutex lock;
    uint64_t instance;  // random at power-on: names the board's system objects
    char name[80];
    char sram_path[512];

    ClockState clock;
    uint64_t physics_ns;   // board time up to which timed behaviour has run
    uint8_t wake_pending;  // set under the lock: wake the receiver's board thread after unlocking
    uint8_t reserved2[7];

    ProcessSlot slots[kProcessSlots];
    DeviceState device;
    InputState inputs;
    InputHistory input_history;
    EventQueue events;
    OutputState outputs;
    Meter meters[QMXSIM_METERS];
    Hopper hoppers[QMXSIM_HOPPERS];
    SramConfig sram;
    FaultRule faults[QMXSIM_FAULTS];
    Journal journal;
    RequestHold hold;
};

// The same on every system and architecture...
static_assert(sizeof(ClockState) == 24 && sizeof(InputState) == 624 && sizeof(PendingEvent) == 8);
static_assert(sizeof(EventQueue) == 32808 && sizeof(DeviceState) == 12 && sizeof(OutputState) == 98328);
static_assert(sizeof(Meter) == 32 && sizeof(Hopper) == 112 && sizeof(SramConfig) == 16);
static_assert(sizeof(FaultRule) == 40 && sizeof(Journal) == 360464 && sizeof(InputHistory) == 163856);
static_assert(sizeof(qmxsim_hopper_config) == 32 && sizeof(qmxsim_output_change) == 24);
static_assert(sizeof(qmxsim_fault) == 32 && sizeof(qmxsim_journal_entry) == 88);
static_assert(sizeof(RequestHold) == 16 && sizeof(qmxsim_hold_state) == 16);
#if defined(_WIN32)
// ...and the whole board on both Windows architectures (POSIX mutexes differ in size).
static_assert(sizeof(RobustMutex) == 16 && sizeof(ProcessSlot) == 32);
static_assert(offsetof(Board, lock) == 40 && offsetof(Board, clock) == 656 && offsetof(Board, slots) == 696);
static_assert(sizeof(Board) == 662296);
#endif

}  // namespace qmxsim

#endif  // QMXSIM_BOARD_LAYOUT_H
