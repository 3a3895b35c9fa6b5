// The qmxsim_* control interface (sim/qmxsim.h): the world around the board,
// as tests and tools play it. Every call attaches like a driver request does
// and works in one hold of the board lock.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim/board_attach.h"
#include "sim/board_clock.h"
#include "sim/board_session.h"
#include "sim/board_state.h"
#include "sim/board_thread.h"
#include "sim/events.h"
#include "sim/exports.h"
#include "sim/faults.h"
#include "sim/futex.h"
#include "sim/hopper.h"
#include "sim/inputs.h"
#include "sim/meters.h"
#include "sim/outputs.h"
#include "sim/request_hold.h"
#include "sim/sram.h"

namespace qmxsim {
namespace {

// Longest single sleep in FlushEvents. A receiver that dies bumps no delivery word, so its end is
// noticed only by looking again.
constexpr uint64_t kFlushPollNs = 10 * kNsPerMs;

// Runs the action with the board lock held and physics caught up, and hands its int back
// unchanged. If attaching or locking fails, the action does not run and the failure status is
// returned. When the session ends, the lock is released first and the receiver's thread woken
// after, if the next due time moved earlier or the action set wake_pending.
template <typename Action>
int WithBoard(Action action) {
    BoardSession session(AttachFor::kControl);
    if (session.status() != QMXSIM_OK) return session.status();
    return action(session);
}

// Switches and outputs count from 1, hoppers and banks from 0. Callers subtract one from a switch
// or output number to get its bit.
bool IsSwitch(int n) { return n >= 1 && n <= kSwitches; }
bool IsOutput(int n) { return n >= 1 && n <= 32; }
bool IsHopper(int h) { return h >= 0 && h < QMXSIM_HOPPERS; }
bool IsBank(int b) { return b >= 0 && b < QMXSIM_SRAM_BANKS; }

// Text that does not fit is cut without an error: "main" in a buffer of 3 arrives as "ma". The
// buffer is checked only here, after attaching, so a missing board is reported before a bad
// buffer.
int CopyString(const char* text, char* buffer, size_t size) {
    if (!buffer || size == 0) return QMXSIM_E_ARGUMENT;
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
    return QMXSIM_OK;
}

// Whether every event queued up to `target` has been delivered or dropped.
bool EventsDoneUpTo(Board& board, uint64_t target, int* status) {
    LockedBoard locked(board);
    if (!locked.ok()) {
        *status = QMXSIM_E_NO_BOARD;
        // True here means "stop waiting"; the caller returns the status set just above.
        return true;
    }
    // With no live receiver, no delivery will come, so the wait ends as done.
    if (!ReceiverAlive(board)) return true;
    // Dropped events count too, or a flush would wait for callbacks that never run: for target 10,
    // 7 delivered and 3 discarded is done.
    return board.events.delivered.load(std::memory_order_acquire) + board.events.discarded >= target;
}

// Waits until the events queued at the time of the call are dealt with; those pushed later do not
// prolong it. The lock is held only for each short check, never while sleeping, because the
// receiver's thread needs it to take events. The reference keeps the board mapped throughout, even
// if another thread powers it off.
int FlushEvents(uint32_t timeout_ms) {
    BoardRef ref(AttachFor::kControl);
    if (ref.status() != QMXSIM_OK) return ref.status();
    // The board thread makes the deliveries, so a callback that flushed would wait for itself.
    if (OnBoardThread(ref.mapping())) return QMXSIM_E_WOULD_BLOCK;
    Board& board = ref.board();
    uint64_t target = 0;
    {
        LockedBoard locked(board);
        if (!locked.ok()) return QMXSIM_E_NO_BOARD;
        target = board.events.queued;
    }
    // Real time, not board time: a manual clock stands still and would never reach the deadline.
    // Widening before the multiplication keeps long timeouts from overflowing 32 bits.
    uint64_t deadline = MonotonicNs() + uint64_t{timeout_ms} * kNsPerMs;
    for (;;) {
        // Read before the check. A batch delivered between the check and the sleep changes the
        // word, so the wait returns at once instead of missing the wake-up.
        uint32_t seen = board.delivered_seq.load(std::memory_order_acquire);
        int status = QMXSIM_OK;
        if (EventsDoneUpTo(board, target, &status)) return status;
        if (board.powered_off.load(std::memory_order_acquire) != 0) return QMXSIM_OK;
        uint64_t now = MonotonicNs();
        // Tested after the events, so a timeout of 0 still makes one check and succeeds if all is
        // done.
        if (now >= deadline) return QMXSIM_E_TIMEOUT;
        FutexWait(board, board.delivered_seq, seen, std::min(deadline - now, kFlushPollNs));
    }
}

}  // namespace
}  // namespace qmxsim

using namespace qmxsim;

// Returns string literals, which the caller must not free. Values without a case, such as a status
// made up for a fault rule, get the default text.
QMXSIM_EXPORT const char* qmxsim_status_text(int status) {
    switch (status) {
        case QMXSIM_OK: return "ok";
        case QMXSIM_E_UNKNOWN_CODE: return "unknown request code";
        case QMXSIM_E_BAD_ACCESS: return "access not supported for this code";
        case QMXSIM_E_BAD_COMMAND: return "unknown device op or command";
        case QMXSIM_E_BAD_SELECT: return "port select names no port";
        case QMXSIM_E_NULL_REQUEST: return "null request";
        case QMXSIM_E_NULL_BUFFER: return "null buffer with non-zero length";
        case QMXSIM_E_BAD_FIELD: return "unusable field value";
        case QMXSIM_E_NO_BOARD: return "board shared memory unavailable (bad QMXSIM_BOARD or incompatible board)";
        case QMXSIM_E_BOARD_FULL: return "too many processes on the board";
        case QMXSIM_E_SRAM_FILE: return "SRAM file unavailable";
        case QMXSIM_E_POWERED_OFF: return "board powered off by this process";
        case QMXSIM_E_ARGUMENT: return "argument out of range";
        case QMXSIM_E_TIMEOUT: return "timed out";
        case QMXSIM_E_WOULD_BLOCK: return "would wait for the calling thread itself";
        case QMXSIM_E_NOT_MANUAL: return "board clock is not manual";
        case QMXSIM_E_NO_SLOT: return "fault table full";
        default: return "injected or unknown status";
    }
}

// ---- Board

QMXSIM_EXPORT int qmxsim_power_on(void) {
    // Attaching is the whole job: opening the session creates or opens the board, which leaves the
    // action nothing to do.
    return WithBoard([](BoardSession&) { return QMXSIM_OK; });
}

QMXSIM_EXPORT int qmxsim_power_off(void) { return PowerOffBoard(); }

QMXSIM_EXPORT int qmxsim_reset(void) {
    return WithBoard([](BoardSession& session) {
        ResetWorld(session.board(), session.now());
        // The reset may have ended manual mode, in which the receiver's thread ignores due times.
        // The flag wakes it to work out its sleep anew even if no due time moved earlier.
        session.board().wake_pending = 1;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_board_name(char* buffer, size_t size) {
    return WithBoard([&](BoardSession& session) { return CopyString(session.board().name, buffer, size); });
}

QMXSIM_EXPORT int qmxsim_sram_file(char* buffer, size_t size) {
    return WithBoard([&](BoardSession& session) { return CopyString(session.board().sram_path, buffer, size); });
}

// ---- Clock

QMXSIM_EXPORT uint64_t qmxsim_now_ns(void) {
    uint64_t now = 0;
    // The status is dropped, so a failed attach shows only as time 0.
    WithBoard([&](BoardSession& session) {
        now = session.now();
        return QMXSIM_OK;
    });
    return now;
}

QMXSIM_EXPORT int qmxsim_clock_set_manual(int manual) {
    return WithBoard([&](BoardSession& session) {
        SetManualClock(session.board(), manual != 0);
        // How long the receiver's thread sleeps depends on the mode. Without this it could sleep
        // on for up to 200 ms under the old one.
        session.board().wake_pending = 1;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_clock_advance(uint64_t ns) {
    return WithBoard([&](BoardSession& session) {
        Board& board = session.board();
        // A relaxed load is enough, since the mode changes only under the board lock held here.
        // The int{...} gives the lambda's returns one type, as type deduction requires.
        if (board.clock.manual.load(std::memory_order_relaxed) == 0) return int{QMXSIM_E_NOT_MANUAL};
        uint64_t target = session.now() + ns;
        // Clock first, then physics, in one hold of the lock: later sessions start from the new
        // time, and whatever fell due on the way has happened when the call returns. From 5 ms,
        // advancing by 3 ms gives 8 ms and runs a pulse end due at 7 ms.
        SetManualNow(board, target);
        session.locked().AdvanceTo(target);
        board.wake_pending = 1;
        return int{QMXSIM_OK};
    });
}

// ---- Switches

QMXSIM_EXPORT int qmxsim_switch_set(int n, int made) {
    if (!IsSwitch(n)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // The input state is indexed from 0, while the history keeps the caller's number: switch 1
        // is index 0 but is recorded as 1.
        SetManualSwitch(session.board(), n - 1, made != 0, session.now());
        RecordInputChange(session.board(), QMXSIM_INPUT_SWITCH, n, 0, made != 0 ? 1 : 0, session.now());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_switch_pulse(int n, uint32_t made_ms) {
    if (!IsSwitch(n)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // Widened first, because 5000 ms is already 5,000,000,000 ns, more than 32 bits hold. The
        // call only starts the pulse; its end comes later as board time passes.
        StartSwitchPulse(session.board(), n - 1, uint64_t{made_ms} * kNsPerMs, session.now());
        RecordInputChange(session.board(), QMXSIM_INPUT_PULSE, n, 0, made_ms, session.now());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_switch_get(int n) {
    if (!IsSwitch(n)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // A clear bit means made, so the test is inverted: switch 3 tests mask 4, and a reported
        // word of 0xFFFFFFFB gives 1. This is the debounced level, so a switch just set may still
        // read as before.
        return (session.board().inputs.reported_word & (1u << (n - 1))) == 0 ? 1 : 0;
    });
}

QMXSIM_EXPORT int qmxsim_inputs_read(uint32_t* reported, uint32_t* raw) {
    return WithBoard([&](BoardSession& session) {
        // Either pointer may be null when the caller wants just one word. Both are read under one
        // lock and so belong to the same moment.
        if (reported) *reported = session.board().inputs.reported_word;
        if (raw) *raw = session.board().inputs.raw_word;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_input_history(uint64_t after_seq, qmxsim_input_change* out, int max) {
    // A null array is accepted only together with a max of 0.
    if (max < 0 || (max > 0 && !out)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) { return session.board().input_history.Read(after_seq, out, max); });
}

QMXSIM_EXPORT uint64_t qmxsim_input_history_last_seq(void) {
    uint64_t last = 0;
    // As with the time, a failed attach leaves the result at 0.
    WithBoard([&](BoardSession& session) {
        last = session.board().input_history.LastSeq();
        return QMXSIM_OK;
    });
    return last;
}

QMXSIM_EXPORT int qmxsim_input_port_get(int port, qmxsim_input_port* out) {
    // Ports count from 0 here, and the bound is the number of configuration entries, not of
    // switches.
    if (port < 0 || port >= kInputConfigPorts || !out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        const InputState& inputs = session.board().inputs;
        *out = qmxsim_input_port{inputs.enabled[port], inputs.bit_mask[port], inputs.debounce_ms[port], 0};
        return QMXSIM_OK;
    });
}

// ---- Device and events

QMXSIM_EXPORT int qmxsim_device_state_get(qmxsim_device_state* out) {
    if (!out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        Board& board = session.board();
        *out = qmxsim_device_state{};
        out->open = board.device.open;
        out->registered = ReceiverAlive(board) ? 1 : 0;
        // Follows the same liveness check as registered, so a pid is never reported for a receiver
        // that counts as gone.
        out->receiver_pid = out->registered ? ReceiverPid(board) : 0;
        out->events_queued = board.events.queued;
        // Atomic, unlike its neighbours, because the board thread counts deliveries without the
        // lock. It can grow even while this session holds the board.
        out->events_delivered = board.events.delivered.load(std::memory_order_acquire);
        out->events_dropped = board.events.discarded;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_events_flush(uint32_t timeout_ms) { return FlushEvents(timeout_ms); }

// ---- Outputs

QMXSIM_EXPORT int qmxsim_outputs_read(uint32_t* word) {
    if (!word) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        *word = session.board().outputs.word;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_output_get(int n) {
    if (!IsOutput(n)) return QMXSIM_E_ARGUMENT;
    // Output 1 is bit 0, and here a set bit means on: a word of 5 has outputs 1 and 3 on.
    return WithBoard([&](BoardSession& session) { return (session.board().outputs.word >> (n - 1)) & 1 ? 1 : 0; });
}

QMXSIM_EXPORT int qmxsim_output_history(uint64_t after_seq, qmxsim_output_change* out, int max) {
    if (max < 0 || (max > 0 && !out)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) { return ReadOutputHistory(session.board(), after_seq, out, max); });
}

QMXSIM_EXPORT int qmxsim_output_history_clear(void) {
    return WithBoard([](BoardSession& session) {
        ClearOutputHistory(session.board());
        return QMXSIM_OK;
    });
}

// ---- Meters

QMXSIM_EXPORT int qmxsim_meter_wire(int meter, int output, uint32_t min_on_ms) {
    // Output 0 is accepted besides 1 to 32, although it names no output; meters count from 0.
    if (meter < 0 || meter >= QMXSIM_METERS || output < 0 || output > 32) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        WireMeter(session.board(), meter, output, min_on_ms, session.now());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_meter_get(int meter, qmxsim_meter_state* out) {
    if (meter < 0 || meter >= QMXSIM_METERS || !out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        *out = MeterState(session.board(), meter);
        return QMXSIM_OK;
    });
}

// ---- Hoppers

QMXSIM_EXPORT int qmxsim_hopper_configure(int hopper, const qmxsim_hopper_config* config) {
    // The order matters: the null test must come before the configuration is dereferenced. A
    // refused configuration never touches the board.
    if (!IsHopper(hopper) || !config || !IsValidHopperConfig(*config)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        ConfigureHopper(session.board(), hopper, *config, session.now());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_hopper_remove(int hopper) {
    if (!IsHopper(hopper)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        RemoveHopper(session.board(), hopper, session.now());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_hopper_fill(int hopper, int32_t coins) {
    // The bottomless constant is itself the lowest value accepted.
    if (!IsHopper(hopper) || coins < QMXSIM_HOPPER_BOTTOMLESS) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // Whether a hopper is fitted is shared state that another process can change, so it is
        // tested under the lock, in the same hold as the fill.
        if (!session.board().hoppers[hopper].fitted) return int{QMXSIM_E_ARGUMENT};
        FillHopper(session.board(), hopper, coins, session.now());
        RecordInputChange(session.board(), QMXSIM_INPUT_HOPPER_FILL, hopper, 0, coins, session.now());
        return int{QMXSIM_OK};
    });
}

QMXSIM_EXPORT int qmxsim_hopper_fault(int hopper, int fault, uint32_t value) {
    if (!IsHopper(hopper)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        if (!session.board().hoppers[hopper].fitted) return int{QMXSIM_E_ARGUMENT};
        bool known = SetHopperFault(session.board(), hopper, fault, value, session.now());
        // Recorded only when the fault was accepted, so the history shows no rejected calls.
        if (known) RecordInputChange(session.board(), QMXSIM_INPUT_HOPPER_FAULT, hopper, fault, value, session.now());
        return known ? int{QMXSIM_OK} : int{QMXSIM_E_ARGUMENT};
    });
}

QMXSIM_EXPORT int qmxsim_hopper_get(int hopper, qmxsim_hopper_state* out) {
    if (!IsHopper(hopper) || !out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        *out = HopperState(session.board(), hopper, session.now());
        return QMXSIM_OK;
    });
}

// ---- SRAM

QMXSIM_EXPORT int qmxsim_sram_set_geometry(int banks, int bank_mib) {
    // A bank may have at most 4 MiB because that is the span set aside for each one in the file.
    // Only the configuration changes; no cells are moved or erased.
    if (banks < 1 || banks > QMXSIM_SRAM_BANKS || bank_mib < 1 || bank_mib > 4) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        session.board().sram.banks = banks;
        session.board().sram.bank_mib = bank_mib;
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_sram_set_alias(int bank, int target) {
    if (!IsBank(bank) || (target != -1 && !IsBank(target))) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // The check above leaves -1 or a bank number, which fits in 8 bits.
        session.board().sram.alias[bank] = static_cast<int8_t>(target);
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_sram_geometry_get(qmxsim_sram_geometry* out) {
    if (!out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        const SramConfig& sram = session.board().sram;
        out->banks = sram.banks;
        out->bank_mib = sram.bank_mib;
        std::copy(std::begin(sram.alias), std::end(sram.alias), out->alias);
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_sram_peek(int bank, uint32_t address, void* buffer, uint32_t length) {
    if (!IsBank(bank) || (length > 0 && !buffer)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // The cells are reached through this process's mapping, not the shared board, since a
        // pointer is valid in one process only. Null is reported as an unavailable SRAM file.
        const uint8_t* cells = SramCells(session.mapping());
        if (!cells) return int{QMXSIM_E_SRAM_FILE};
        SramPeek(session.board().sram, cells, bank, address, static_cast<uint8_t*>(buffer), length);
        return int{QMXSIM_OK};
    });
}

QMXSIM_EXPORT int qmxsim_sram_poke(int bank, uint32_t address, const void* buffer, uint32_t length) {
    if (!IsBank(bank) || (length > 0 && !buffer)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // The write runs under the board lock, so peeks and pokes from several processes do not
        // interleave.
        uint8_t* cells = SramCells(session.mapping());
        if (!cells) return int{QMXSIM_E_SRAM_FILE};
        SramPoke(session.board().sram, cells, bank, address, static_cast<const uint8_t*>(buffer), length);
        return int{QMXSIM_OK};
    });
}

// ---- Faults

QMXSIM_EXPORT int qmxsim_fault_add(const qmxsim_fault* fault) {
    // The count must be positive or the until-cleared constant: 3 passes, 0 does not. A rule with
    // status 0 is refused as well.
    if (!fault || fault->status == 0 || (fault->count <= 0 && fault->count != QMXSIM_FAULT_UNTIL_CLEARED)) {
        return QMXSIM_E_ARGUMENT;
    }
    return WithBoard([&](BoardSession& session) { return AddFault(session.board(), *fault); });
}

QMXSIM_EXPORT int qmxsim_fault_clear(int id) {
    if (id < -1 || id >= QMXSIM_FAULTS) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        // -1 empties the whole table, through the same function a world reset uses.
        if (id == -1) {
            FaultsReset(session.board());
        } else {
            ClearFault(session.board(), id);
        }
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_fault_remaining(int id) {
    if (id < 0 || id >= QMXSIM_FAULTS) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) { return FaultRemaining(session.board(), id); });
}

// ---- Journal

QMXSIM_EXPORT int qmxsim_journal_read(uint64_t after_seq, qmxsim_journal_entry* out, int max) {
    if (max < 0 || (max > 0 && !out)) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) { return session.board().journal.Read(after_seq, out, max); });
}

QMXSIM_EXPORT uint64_t qmxsim_journal_last_seq(void) {
    uint64_t last = 0;
    // 0 also when the board cannot be attached, as the status is dropped.
    WithBoard([&](BoardSession& session) {
        last = session.board().journal.LastSeq();
        return QMXSIM_OK;
    });
    return last;
}

QMXSIM_EXPORT int qmxsim_journal_clear(void) {
    return WithBoard([](BoardSession& session) {
        session.board().journal.Clear();
        return QMXSIM_OK;
    });
}

// ---- Holding a request

QMXSIM_EXPORT int qmxsim_hold_set(uint64_t seq) {
    return WithBoard([&](BoardSession& session) { return SetHold(session.board(), seq); });
}

QMXSIM_EXPORT int qmxsim_hold_get(qmxsim_hold_state* out) {
    if (!out) return QMXSIM_E_ARGUMENT;
    return WithBoard([&](BoardSession& session) {
        *out = HoldState(session.board());
        return QMXSIM_OK;
    });
}

QMXSIM_EXPORT int qmxsim_hold_wait(uint32_t timeout_ms) {
    // Takes a reference but no lock. Under WithBoard the lock would stay held during the wait, and
    // the caller being waited for could not get its request in. The reference keeps the board
    // mapped until the wait is over.
    BoardRef ref(AttachFor::kControl);
    if (ref.status() != QMXSIM_OK) return ref.status();
    return WaitForHeldCaller(ref.board(), timeout_ms);
}
