/* Control interface of the simulated I/O controller board.
 *
 * libQMXLIB.so (QMXLIB.dll on Windows) is a stand-in for the board's closed
 * driver library: it exports the driver entry QMX_CTLCODE and, next to it,
 * these qmxsim_* functions, through which tests and tools play the world
 * around the board: they make and open switches, watch the outputs, wire
 * meters and hoppers, look into the SRAM, make requests fail and read every
 * request the driver received.
 *
 * One board per machine: every process that loads the library talks to the
 * same board, whose state lives in shared memory until qmxsim_power_off() (or
 * a reboot). The environment picks the board and its files, read when a process
 * attaches (at its first call, and again after it powered its board off):
 *   QMXSIM_BOARD      board name (default "main"; letters, digits, '-', '_', '.', at most 64)
 *   QMXSIM_STATE_DIR  folder of the SRAM file (default $XDG_STATE_HOME/vorn-sim or
 *                     ~/.local/state/vorn-sim; on Windows %LOCALAPPDATA%\vorn-sim);
 *                     the file is <dir>/<board>.sram
 *   QMXSIM_SRAM_FILE  full path of the SRAM file (wins over QMXSIM_STATE_DIR)
 * The SRAM file is chosen by the process that creates the board; the others use
 * the same file.
 *
 * Numbering, as the library's: switch n = 1..32 is bit n-1 of the input word,
 * whose byte 3-p is input port p (so switch 1 is port 3 bit 0 and switch 32
 * port 0 bit 7); a 0 bit means made (closed). Output n = 1..32 is bit n-1 of the
 * output word, whose byte k is output port k; a 1 bit means on.
 *
 * Times: the board clock counts nanoseconds; it follows CLOCK_MONOTONIC unless
 * it has been switched to manual stepping (qmxsim_clock_set_manual). Debounce
 * values of the driver's input configuration are milliseconds of that clock.
 *
 * This header stands on its own: the driver's request codes that the journal
 * and the fault rules name are below (QMXSIM_CODE_*, QMXSIM_ACCESS_*).
 *
 * Every function returns QMXSIM_OK (0) or a negative QMXSIM_E_* status unless
 * its comment says otherwise. All functions may be called from any thread of
 * any process, also from inside the driver's event callback.
 */
#ifndef QMXSIM_H
#define QMXSIM_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define QMXSIM_API
#else
#define QMXSIM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Statuses -------------------------------------------------------------
 * QMX_CTLCODE answers with 0 or one of the first group (or a status injected
 * through qmxsim_fault_add). */
enum {
    QMXSIM_OK = 0,
    QMXSIM_E_UNKNOWN_CODE = -1, /* code is none of the board's */
    QMXSIM_E_BAD_ACCESS = -2,   /* access not supported for this code */
    QMXSIM_E_BAD_COMMAND = -3,  /* unknown device op or command word */
    QMXSIM_E_BAD_SELECT = -4,   /* port select names no single port of this direction */
    QMXSIM_E_NULL_REQUEST = -5, /* request pointer is null */
    QMXSIM_E_NULL_BUFFER = -6,  /* SRAM request with a null buffer and a non-zero length */
    QMXSIM_E_BAD_FIELD = -7,    /* a field value the request cannot use (e.g. a null callback) */
    QMXSIM_E_NO_BOARD = -8,     /* the board's shared memory cannot be created or opened */
    QMXSIM_E_BOARD_FULL = -9,   /* too many processes on the board to register one more */
    QMXSIM_E_SRAM_FILE = -10,   /* the SRAM file cannot be opened or mapped */
    QMXSIM_E_POWERED_OFF = -11, /* this process powered the board off; see qmxsim_power_off */

    /* control interface only */
    QMXSIM_E_ARGUMENT = -20,    /* an argument is out of range */
    QMXSIM_E_TIMEOUT = -21,     /* a wait ran out */
    QMXSIM_E_WOULD_BLOCK = -22, /* the call would wait for the calling thread itself */
    QMXSIM_E_NOT_MANUAL = -23,  /* the board clock is not in manual mode */
    QMXSIM_E_NO_SLOT = -24      /* the fault table is full */
};

/* Short English description of a status; never null. */
QMXSIM_API const char* qmxsim_status_text(int status);

/* ---- Board ---------------------------------------------------------------- */

/* Creates the board if it does not exist yet and attaches this process. Any
 * other call does this by itself; after qmxsim_power_off in this process, the
 * driver entry stays without a board until a qmxsim_* call powers it on. */
QMXSIM_API int qmxsim_power_on(void);

/* Removes the board's shared memory (the SRAM file stays: battery-backed).
 * Processes still attached drop the board at their next request and attach to a
 * fresh one. In this process, QMX_CTLCODE answers QMXSIM_E_POWERED_OFF until a
 * qmxsim_* call powers the board on again. Works also on a board whose layout
 * this build cannot read. */
QMXSIM_API int qmxsim_power_off(void);

/* Back to the power-on state of the world around the board: switches open,
 * outputs 0, history, meters, hoppers, faults and journal cleared, a held request
 * let go and its hold cleared, SRAM geometry
 * back to 8 banks of 4 MiB without aliases, board clock back to real time,
 * pending events dropped. Kept: SRAM contents and the driver side (device open,
 * the registered callback, input enable and debounce settings). No events are
 * sent for the switches that this opens. */
QMXSIM_API int qmxsim_reset(void);

/* Board name and SRAM file path as NUL-terminated strings (cut to size). */
QMXSIM_API int qmxsim_board_name(char* buffer, size_t size);
QMXSIM_API int qmxsim_sram_file(char* buffer, size_t size);

/* ---- Board clock ------------------------------------------------------------
 * In manual mode the board clock stands still until qmxsim_clock_advance moves
 * it; the calling thread then runs everything that falls due in that span
 * (debounce, switch pulses, hopper coins) in time order, so timed behaviour can
 * be tested without real waiting. Events are still delivered on the driver's
 * thread of the registered process (see qmxsim_events_flush). */
QMXSIM_API uint64_t qmxsim_now_ns(void); /* board time; 0 without a board */
QMXSIM_API int qmxsim_clock_set_manual(int manual);
QMXSIM_API int qmxsim_clock_advance(uint64_t ns);

/* ---- Switches --------------------------------------------------------------- */

/* Makes (made != 0) or opens switch n (1..32). */
QMXSIM_API int qmxsim_switch_set(int n, int made);
/* Makes switch n now and opens it made_ms later (board clock), without
 * waiting: the board opens it by itself. */
QMXSIM_API int qmxsim_switch_pulse(int n, uint32_t made_ms);
/* 1 made, 0 open, as the board reports it (after debounce); < 0 on error. */
QMXSIM_API int qmxsim_switch_get(int n);
/* reported: the levels that port reads return (after debounce); raw: the
 * levels at the contacts (manual switches and hopper sensors). Either may be null. */
QMXSIM_API int qmxsim_inputs_read(uint32_t* reported, uint32_t* raw);

/* Input configuration of driver input port p (0..31), as requested last. */
typedef struct qmxsim_input_port {
    uint8_t enabled;     /* enable request's enable field (0 after power-on) */
    uint8_t bit_mask;    /* enable request's bitMask: bits that report events */
    uint8_t debounce_ms; /* debounce request's value, in ms (0 after power-on) */
    uint8_t reserved;
} qmxsim_input_port;
QMXSIM_API int qmxsim_input_port_get(int port, qmxsim_input_port* out);

/* ---- Input history -----------------------------------------------------------
 * Every change the control interface made to the world around the board, on
 * the board clock: switches set and pulsed (and each pulse's end), hopper loads
 * and hopper faults, whichever process made them. Playing the changes back at
 * the same times reproduces the input side of a session. Wiring (fitting
 * hoppers, wiring meters) is set-up and not part of it. Cleared by a reset. */
enum {
    QMXSIM_INPUT_SWITCH = 1,      /* qmxsim_switch_set: target switch, value 1 made or 0 open */
    QMXSIM_INPUT_PULSE = 2,       /* qmxsim_switch_pulse: target switch, value made_ms */
    QMXSIM_INPUT_PULSE_END = 3,   /* the board opened target switch at its pulse's end */
    QMXSIM_INPUT_HOPPER_FILL = 4, /* qmxsim_hopper_fill: target hopper, value coins */
    QMXSIM_INPUT_HOPPER_FAULT = 5 /* qmxsim_hopper_fault: target hopper, fault, value */
};
typedef struct qmxsim_input_change {
    uint64_t seq;     /* 1, 2, 3 ... since power-on; never reused */
    uint64_t time_ns; /* board clock */
    int32_t kind;     /* QMXSIM_INPUT_* */
    int32_t target;   /* switch 1..32 or hopper 0..9 */
    int32_t fault;    /* QMXSIM_HOPPER_* for QMXSIM_INPUT_HOPPER_FAULT, else 0 */
    int32_t reserved;
    int64_t value;
} qmxsim_input_change;
#define QMXSIM_INPUT_HISTORY_CAPACITY 4096
/* Copies up to max changes with seq > after_seq, oldest first (the ring keeps
 * the last QMXSIM_INPUT_HISTORY_CAPACITY). Returns the number copied (>= 0) or
 * a negative status. */
QMXSIM_API int qmxsim_input_history(uint64_t after_seq, qmxsim_input_change* out, int max);
/* Sequence number of the newest change (0 if none); 0 without a board. */
QMXSIM_API uint64_t qmxsim_input_history_last_seq(void);

/* ---- Device and events -------------------------------------------------------
 * An input change is sent to the registered callback as cb(0x400, port, bit,
 * level), level 8 when the bit is now 0 (made) and 1 when it is now 1, if the
 * port is enabled and the bit is in its bit_mask. */
typedef struct qmxsim_device_state {
    uint8_t open;       /* an open (op 1) came after the last close (op 4) */
    uint8_t registered; /* a callback is registered and its process lives */
    uint8_t reserved[2];
    int32_t receiver_pid;      /* process of the registered callback, 0 if none */
    uint64_t events_queued;    /* events handed to the receiver since power-on */
    uint64_t events_delivered; /* callbacks that have returned */
    uint64_t events_dropped;   /* events lost (queue overflow, receiver gone) */
} qmxsim_device_state;
QMXSIM_API int qmxsim_device_state_get(qmxsim_device_state* out);

/* Waits until every event queued so far has been delivered (its callback has
 * returned), or there is no live receiver. QMXSIM_E_TIMEOUT when timeout_ms
 * runs out; QMXSIM_E_WOULD_BLOCK when called on the delivering thread itself. */
QMXSIM_API int qmxsim_events_flush(uint32_t timeout_ms);

/* ---- Outputs ----------------------------------------------------------------- */

QMXSIM_API int qmxsim_outputs_read(uint32_t* word);
/* 1 on, 0 off, < 0 on error, for output n (1..32). */
QMXSIM_API int qmxsim_output_get(int n);

/* One change of the output word (one port write that changed something). */
typedef struct qmxsim_output_change {
    uint64_t seq;     /* 1, 2, 3 ... since power-on or the last reset */
    uint64_t time_ns; /* board clock */
    uint32_t old_word;
    uint32_t new_word;
} qmxsim_output_change;
#define QMXSIM_OUTPUT_HISTORY_CAPACITY 4096
/* Copies up to max changes with seq > after_seq, oldest first (the ring keeps
 * the last QMXSIM_OUTPUT_HISTORY_CAPACITY). Returns the number copied (>= 0)
 * or a negative status. */
QMXSIM_API int qmxsim_output_history(uint64_t after_seq, qmxsim_output_change* out, int max);
/* Empties the history; sequence numbers go on. */
QMXSIM_API int qmxsim_output_history_clear(void);

/* ---- Meters -----------------------------------------------------------------
 * Meter m (0..31) wired to output n counts one step per on-pulse of n that
 * lasts at least min_on_ms (board clock). */
#define QMXSIM_METERS 32
#define QMXSIM_METER_DEFAULT_MIN_ON_MS 20
typedef struct qmxsim_meter_state {
    int32_t output; /* 0 = not wired */
    uint32_t min_on_ms;
    uint32_t count;        /* steps the meter made */
    uint32_t short_pulses; /* on-pulses too short to step it */
} qmxsim_meter_state;
/* Wires meter m to output n (1..32; 0 unwires it); min_on_ms 0 means the
 * default. Counts restart at 0. */
QMXSIM_API int qmxsim_meter_wire(int meter, int output, uint32_t min_on_ms);
QMXSIM_API int qmxsim_meter_get(int meter, qmxsim_meter_state* out);

/* ---- Hoppers -----------------------------------------------------------------
 * Hopper h (0..9): while its motor output is on, coins leave at
 * coins_per_second, each making the exit sensor switch for coin_ms; after
 * `coins` coins it is empty. Coins that overlap on the sensor keep it made. */
#define QMXSIM_HOPPERS 10
#define QMXSIM_HOPPER_BOTTOMLESS (-1)
typedef struct qmxsim_hopper_config {
    int32_t motor_output;     /* 1..32 */
    int32_t sensor_switch;    /* 1..32 */
    double coins_per_second;  /* > 0 */
    uint32_t coin_ms;         /* time one coin makes the sensor, > 0 */
    int32_t coins;            /* load, or QMXSIM_HOPPER_BOTTOMLESS */
    uint8_t motor_active_low; /* motor runs while the output bit is 0 */
    uint8_t reserved[7];
} qmxsim_hopper_config;
/* Fits hopper h (replacing its earlier configuration, counts back to 0, faults cleared). */
QMXSIM_API int qmxsim_hopper_configure(int hopper, const qmxsim_hopper_config* config);
QMXSIM_API int qmxsim_hopper_remove(int hopper);
/* Sets the coins left in the hopper (QMXSIM_HOPPER_BOTTOMLESS allowed). */
QMXSIM_API int qmxsim_hopper_fill(int hopper, int32_t coins);

enum {
    QMXSIM_HOPPER_JAM = 1,           /* value 1: sensor stuck made, no coin passes; 0 clears */
    QMXSIM_HOPPER_COIN_AT_START = 2, /* value 1: a coin rests on the sensor (made) until the
                                        motor starts; it leaves coin_ms after that and counts
                                        in coins_out (not taken from the load); 0 removes it */
    QMXSIM_HOPPER_CHATTER = 3        /* value c ms: each coin's arrival bounces (made c/2,
                                        open c/2, then made), every bounce shorter than c; 0 off */
};
QMXSIM_API int qmxsim_hopper_fault(int hopper, int fault, uint32_t value);

typedef struct qmxsim_hopper_state {
    uint8_t fitted;
    uint8_t motor_on;
    uint8_t sensor_made;
    uint8_t jammed;
    uint8_t coin_resting;
    uint8_t reserved[3];
    uint32_t chatter_ms;
    uint32_t coins_out;    /* coins that really left the hopper */
    int32_t coins_left;    /* load left, or QMXSIM_HOPPER_BOTTOMLESS */
    uint64_t motor_run_ns; /* total motor-on time */
    qmxsim_hopper_config config;
} qmxsim_hopper_state;
QMXSIM_API int qmxsim_hopper_get(int hopper, qmxsim_hopper_state* out);

/* ---- SRAM --------------------------------------------------------------------
 * Bank select b = bit b of a request's bankMask. Banks 0..banks-1 are fitted;
 * addresses wrap modulo the bank size. An unfitted bank reads 0xFF and ignores
 * writes. A request selecting several banks writes each of them and reads the
 * AND of their bytes (unfitted ones add 0xFF); bankMask 0 reads 0xFF and writes
 * nothing, with status 0. An alias makes bank `bank` answer on the cells of bank
 * `target` (as long as target is fitted), fitted or not itself. Contents live in
 * the SRAM file and survive power-off; geometry and aliases are board state. */
#define QMXSIM_SRAM_BANKS 8
typedef struct qmxsim_sram_geometry {
    int32_t banks;                   /* fitted banks, 1..8 (default 8) */
    int32_t bank_mib;                /* bank size in MiB, 1..4 (default 4) */
    int8_t alias[QMXSIM_SRAM_BANKS]; /* target bank of each bank select, -1 none */
} qmxsim_sram_geometry;
QMXSIM_API int qmxsim_sram_set_geometry(int banks, int bank_mib);
/* target -1 removes the alias of `bank`. */
QMXSIM_API int qmxsim_sram_set_alias(int bank, int target);
QMXSIM_API int qmxsim_sram_geometry_get(qmxsim_sram_geometry* out);
/* Board-side access to the cells of physical bank `bank` (0..7), fitted or not,
 * address modulo the bank size; no journal, no faults. */
QMXSIM_API int qmxsim_sram_peek(int bank, uint32_t address, void* buffer, uint32_t length);
QMXSIM_API int qmxsim_sram_poke(int bank, uint32_t address, const void* buffer, uint32_t length);

/* ---- Requests ----------------------------------------------------------------
 * The driver's request codes, accesses and command words, as the journal
 * records them and the fault rules match them. */
enum {
    QMXSIM_CODE_DEVICE = 0x02010100,       /* open, register the event callback, close */
    QMXSIM_CODE_INPUT_CONFIG = 0x020F0100, /* enable inputs, set debounce */
    QMXSIM_CODE_PORT = 0x020F0200,         /* read an input port, write an output port */
    QMXSIM_CODE_SRAM = 0x02030100          /* read or write SRAM */
};
enum { QMXSIM_ACCESS_SET = 0x08, QMXSIM_ACCESS_GET = 0x20 };
enum { QMXSIM_DEVICE_OPEN = 1, QMXSIM_DEVICE_REGISTER = 2, QMXSIM_DEVICE_CLOSE = 4 };
#define QMXSIM_INPUT_ENABLE 0x20000000u   /* command word of an enable request */
#define QMXSIM_INPUT_DEBOUNCE 0x10000000u /* command word of a debounce request */

/* ---- Faults ------------------------------------------------------------------
 * A fault rule makes matching requests fail with `status` (nothing of the
 * request takes effect; GET fills nothing). Zero fields match anything. Only
 * well-formed requests are matched; the first matching rule applies. */
#define QMXSIM_FAULTS 32
#define QMXSIM_FAULT_UNTIL_CLEARED (-1)
typedef struct qmxsim_fault {
    uint32_t code;      /* QMXSIM_CODE_*, 0 any */
    uint32_t access;    /* QMXSIM_ACCESS_SET / _GET, 0 any */
    uint32_t command;   /* DEVICE: QMXSIM_DEVICE_*; others: the command word; 0 any */
    uint32_t port_mask; /* PORT: bit p = port p of the select (input or output
                           by access); INPUT_CONFIG: any common bit with portMask; 0 any */
    uint32_t bank_mask; /* SRAM: any common bit with bankMask; 0 any */
    int32_t status;     /* status to answer, non-zero */
    int32_t count;      /* fail this many requests (> 0), or QMXSIM_FAULT_UNTIL_CLEARED */
    uint32_t reserved;
} qmxsim_fault;
/* Returns the rule's id (>= 0) or a negative status. */
QMXSIM_API int qmxsim_fault_add(const qmxsim_fault* fault);
/* Removes rule id, or every rule for id -1. */
QMXSIM_API int qmxsim_fault_clear(int id);
/* Failures rule id still has to give: > 0, QMXSIM_FAULT_UNTIL_CLEARED, or 0
 * when spent or removed; < -1 on error. */
QMXSIM_API int qmxsim_fault_remaining(int id);

/* ---- Journal -----------------------------------------------------------------
 * Every QMX_CTLCODE call, good or bad, in arrival order. */
#define QMXSIM_JOURNAL_CAPACITY 4096
typedef struct qmxsim_journal_entry {
    uint64_t seq;     /* 1, 2, 3 ... since power-on; never reused */
    uint64_t time_ns; /* board clock */
    int32_t pid;
    uint32_t code;
    uint32_t access;
    int32_t status;   /* what the driver answered */
    uint8_t injected; /* status came from a fault rule */
    uint8_t data;     /* PORT: byte written, or byte returned by a good GET */
    uint8_t reserved[2];
    uint32_t record_size; /* bytes copied into record: the record's size for known
                             codes, 0 for a null request or an unknown code */
    uint8_t record[32];   /* the record as the caller sent it, little-endian: its first
                             u32 is the command word (the op for DEVICE), the second
                             the port select (PORT) or port mask (INPUT_CONFIG);
                             INPUT_CONFIG's enable, debounce and bit mask bytes
                             are at offsets 12, 13 and 14 */
    /* fields of an SRAM request (0 otherwise) */
    uint32_t sram_address;
    uint32_t sram_length;
    uint8_t sram_bank_mask;
    uint8_t reserved2[7];
} qmxsim_journal_entry;
/* Copies up to max entries with seq > after_seq, oldest first. Returns the
 * number copied or a negative status. */
QMXSIM_API int qmxsim_journal_read(uint64_t after_seq, qmxsim_journal_entry* out, int max);
/* Sequence number of the newest entry (0 if none); 0 without a board. */
QMXSIM_API uint64_t qmxsim_journal_last_seq(void);
/* Empties the journal; sequence numbers go on. */
QMXSIM_API int qmxsim_journal_clear(void);

/* ---- Holding a request -------------------------------------------------------
 * Stops a process exactly after a chosen request, so that a test can kill it
 * there: the request that gets journal sequence `seq`, whichever thread of
 * whichever process makes it, is checked, carried out and journaled as usual,
 * and then its caller waits inside QMX_CTLCODE, the board free for everyone
 * else, until the hold is set anew (or cleared with 0), the board is reset or
 * powered off. One hold per board. */
typedef struct qmxsim_hold_state {
    uint64_t seq;     /* the request held or to hold; 0 none */
    int32_t held_pid; /* process of the caller held there (which may have been
                         killed while held), 0 none yet */
    uint32_t reserved;
} qmxsim_hold_state;
/* Sets the hold at journal sequence seq, or clears it (0), and lets go of a
 * caller held by the previous hold. QMXSIM_E_ARGUMENT when seq names a request
 * that has come already. */
QMXSIM_API int qmxsim_hold_set(uint64_t seq);
QMXSIM_API int qmxsim_hold_get(qmxsim_hold_state* out);
/* Waits until a caller is held at the hold's request; QMXSIM_E_TIMEOUT when
 * timeout_ms runs out (also without a hold), QMXSIM_E_NO_BOARD once the board
 * is powered off. */
QMXSIM_API int qmxsim_hold_wait(uint32_t timeout_ms);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif /* QMXSIM_H */
