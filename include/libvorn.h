/**
 * @file libvorn.h
 * @brief LibVorn: one flat interface to the machine's I/O controller board.
 *
 * 32 switch inputs, 32 lamp and driver outputs with flashing,
 * electromechanical meters, up to ten coin hoppers and battery-backed SRAM in
 * up to eight banks. Link `libvorn` (`find_package(LibVorn)` gives
 * `LibVorn::vorn`; pkg-config `libvorn`); on Windows `LibVorn.dll`.
 *
 * @par Numbering
 * Each family keeps its own numbers, and they differ:
 * - switches 1..32 in ReadSwitch() (flags 0x4000 latched, 0x8000 inverted),
 *   but bit index 0..31 (switch n is index n-1) in SwitchOpens() and
 *   SwitchCloses();
 * - outputs 1..32, 255 = all, 4095 = none (LampOn(), OutputOn(),
 *   ReverseOutput(), MeterEntry::output, PayoutConfig::motorOutput); the
 *   `dio_` functions number their ports from the top: `dio_` port 0 is outputs
 *   and switches 25..32, port 3 is 1..8;
 * - meters 0..31; payout devices 0..9; SRAM banks by mask (bank b = 1 << b).
 *
 * @par Arguments out of range
 * are ignored (or cut to the bits a function uses), never reported: a
 * function that is given a wrong number does nothing and returns as if it had
 * worked. Check your numbers against the ranges given here.
 *
 * @par Processes and threads
 * The library's state (switch image and counters, output image and modes,
 * blink generators, meter tables and pending units, the SRAM bank selection)
 * is one block shared by every process on the machine that has the library
 * loaded, under two machine-wide locks; a change made by one process is seen
 * by all. Payout devices are the exception: each process has ten of its own.
 * Every function may be called from any thread. Behind the calls the library
 * runs threads of its own:
 * - the lamp thread, one per machine, in the first process whose DeviceInit()
 *   started the outputs; it flashes lamps and writes LampOn()/LampOff()
 *   modes to the board;
 * - the meter thread, at most one per machine, in the process whose
 *   MeterAdd()/MeterInc() found none running; it ends by itself;
 * - one payout worker per running Payout(), in the process that called it.
 * On Linux the meter thread is named VORN_METER_THREAD_NAME (as `top -H` and
 * debuggers show it) from the moment MeterAdd() has returned.
 * When a process unloads the library or exits normally, its lamp and meter
 * threads stop (the pulse in flight finished) and its payout workers switch
 * their motors off and end; another process carries the lamps and the
 * pending meter units on.
 *
 * @par Processes that are killed or stop
 * The lamp thread of every process that has called DeviceInit() watches the
 * machine (one runs the lamps, the others stand by). While one such process
 * runs, whatever another process leaves when it is killed (SIGKILL,
 * TerminateProcess) or stops (SIGSTOP, a debugger) is repaired: its motors go
 * off (within a few milliseconds of a kill, about 50 ms of a stop), its meter
 * pulse in flight gets its full length and its pending units are pulsed, the
 * lamps flash on, and the driver's events are received again. A process that
 * runs but has not been given a processor for that long on a busy machine is
 * left alone for a second; on Windows, where a suspended process cannot be
 * told from a busy one, so is a stopped one. A payout whose worker stalled
 * ends RESULT_FAILED (failure 20) with every coin that left counted, and its
 * process, when it runs again, switches nothing on. A process stopped while
 * it holds the machine-wide state lock holds up every call of every other
 * process until it runs again (after a second its process id is written to
 * standard error and the trace file), but no motor waits for it; one stopped
 * inside a driver request holds the board itself, and nothing reaches the
 * board until it runs again. With no other process that has started the
 * device nothing watches: a cabinet runs `vorn-guard` before its game.
 *
 * @par What the library prints
 * Progress and results of board requests go to standard output as plain
 * lines, unbuffered by the library and with no way to turn them off (device
 * start-up: 15 lines; each meter pulse: 2 lines; each payout: 5 or more;
 * SRAMDetect(): about 12). A program that wants its standard output for
 * itself redirects the library's lines (for example with `dup2` before the
 * first call). Device failures, SRAM failures and a missing driver are written
 * to the trace file `LibVorn_Trace.txt` in the process's current directory,
 * each line prefixed with the UTC time as `d/m/yyyy h:mm.ss.ms : `; the file
 * is readable by its owner alone and moves to `LibVorn_Trace.txt.1` past 8 MiB.
 *
 * @par The driver
 * Every board operation is one request to the board's driver library,
 * `libQMXLIB.so` (Linux) or `QMXLIB.dll` (Windows), loaded when the library is
 * loaded, by that name through the system's library search
 * (`LD_LIBRARY_PATH`, the system folders; on Windows the program's folder and
 * `PATH`). The simulated board installs one in `lib/vorn-sim`. @b Without a
 * driver the library still loads and answers every request itself with
 * success and no data: DeviceInit() returns 0, every switch reads made,
 * SRAMDetect() reports one bank of 1024 KiB, MemRead() leaves the buffer as
 * it was, payouts end with a sensor fault; the only sign is the line
 * `ERROR QMX Library not loaded` in the trace file for every request.
 *
 * @par Before the library has attached
 * (the shared block or the locks could not be made) every function returns
 * at once: 0, or nothing.
 *
 * All functions use the caller-cleans convention (`cdecl`); nothing is thrown,
 * nothing is allocated for the caller.
 */
#ifndef LIBVORN_H
#define LIBVORN_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define VORN_CALL __cdecl
#if defined(VORN_BUILDING_LIBRARY)
#define VORN_API __declspec(dllexport)
#else
#define VORN_API __declspec(dllimport)
#endif
#else
#define VORN_CALL
#define VORN_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define VORN_ALIGNAS(n) alignas(n)
#else
#define VORN_ALIGNAS(n) _Alignas(n)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** The meter thread's name (Linux): a process runs the meter thread while one of
 *  its threads (/proc/self/task/TID/comm) has this name. */
#define VORN_METER_THREAD_NAME "vorn-meter"

/** @name Payout options (PayoutConfig::options)
 * @{ */
/** Count every sensor edge, however short the level before it (no minLevelTime). */
#define OPT_ANY_EDGE 0x01
/** A coin already on the exit sensor when the motor starts counts when it leaves
 *  (without it, such a coin raises a sensor fault when it leaves). */
#define OPT_COIN_AT_START 0x02
/** Never force a pause: cycleTime, restartDelay and pauseTime are not used. */
#define OPT_NO_CYCLE 0x04
/** @} */

/** @name Payout results (PayoutStatusRecord::result)
 * @{ */
#define RESULT_DONE 1      /**< every coin was counted */
#define RESULT_EMPTY (-1)  /**< no coin for emptyTimeout: the hopper is empty (or the sensor never sees coins) */
#define RESULT_FAILED (-2) /**< sensor fault (made too long, or a coin left that never arrived), or PayoutStop() */
/** @} */

/**
 * A hopper's configuration, for PayoutDeviceSet() and PayoutTableSet(): 64
 * bytes, copied whole. Every time is in milliseconds.
 */
typedef struct PayoutConfig {
    uint16_t motorOutput; /**< output that runs the motor, 1..32 (as OutputOn() takes it); 255 (all), 4095 (none) and any other number are refused */
    uint16_t exitSwitch; /**< ReadSwitch() code of the exit sensor, made while a coin is at it: switch 1..32, flags 0x4000 and 0x8000 honoured; another switch number is refused */
    uint32_t reserved4;  /**< not used */
    VORN_ALIGNAS(8)
    uint64_t cycleTime; /**< motor-on budget before a forced pause; rest time wins it back one for one, also across payouts */
    VORN_ALIGNAS(8) uint64_t restartDelay; /**< least off time after a forced pause, from the switch-off */
    VORN_ALIGNAS(8)
    uint64_t emptyTimeout; /**< no coin counted for this long (from the start or the last coin): RESULT_EMPTY */
    VORN_ALIGNAS(8)
    uint64_t minLevelTime; /**< a sensor level must last this long before a change of it counts (see OPT_ANY_EDGE) */
    VORN_ALIGNAS(8)
    uint64_t maxMadeTime;               /**< sensor made this long while the motor runs: sensor fault, RESULT_FAILED */
    VORN_ALIGNAS(8) uint64_t pauseTime; /**< length of a forced pause, from the switch-off */
    uint16_t options;                   /**< OPT_ bits; only the low byte is read */
    uint8_t reserved58[6];              /**< not used */
} PayoutConfig;

/**
 * The status of one payout device, as PayoutStatus() copies it: 28 bytes.
 *
 * The rule of `paid` and `remaining`: `paid` counts every coin that left the
 * hopper for the run, also beyond the request (a hopper that lets out one
 * more than asked shows it as `paid` - `requested`); `remaining` is what is
 * still owed, `requested` - `paid` while `paid` < `requested`, else 0. Once
 * PayoutStatus() has returned 0 the figures are final and keep the rule
 * exactly. During a run a copy is not one moment's: `remaining` may still be
 * above `requested` - `paid` by the coins just counted (never above
 * `requested`).
 */
typedef struct PayoutStatusRecord {
    uint32_t requested;  /**< coins asked for by the last Payout() */
    uint32_t remaining;  /**< coins still owed: requested - paid, or 0 once paid reaches requested */
    uint32_t paid;       /**< coins that left the hopper for the run, also beyond the request */
    uint32_t reserved12; /**< always 0 */
    int32_t result; /**< RESULT_ code of the last payout that @b finished (0 before the first): during a run it still holds the previous one's */
    uint8_t inProgress; /**< 1 from Payout() until its worker has switched the motor off, counted the coins that coasted out (see Payout()) and ended */
    uint8_t reserved21[3]; /**< always 0 */
    uint32_t deviceIndex;  /**< device number given to the last Payout() */
} PayoutStatusRecord;

/**
 * A meter's configuration, for MeterSet() and MeterInit(); as one
 * little-endian u32 it is `unitsPerPulse * 65536 + output`.
 */
typedef struct MeterEntry {
    uint16_t output; /**< output that drives the meter coil, 1..32 (as OutputOn() takes it); 255 (all), 4095 (none) and any other number are refused */
    uint16_t unitsPerPulse; /**< units one pulse stands for; 0 (the initial value): never pulsed, units stay pending */
} MeterEntry;

/** @name Device start-up, shutdown and debounce
 * @{ */

/**
 * Starts the board: call it once at start-up, before reading switches or
 * flashing lamps.
 *
 * The first call on the machine (or the first after DeviceDeinit()) opens the
 * device and registers this process as the receiver of the driver's input
 * events, which then update the switch image for every process. Every call,
 * in every process, enables the input ports, sets their debounce to 5 (undoing
 * DebounceSet() and DebounceSetPort()), reads the four input ports and counts
 * the changes since the last reading. The first call on the machine also
 * switches every output off, sets the blink generators up and starts the lamp
 * thread in this process.
 *
 * @return 0 started, also when the device was already open (or when no driver
 *         is there: see the file's description); 1 the driver refused to open
 *         the device; 2 the driver refused the event callback (whatever the
 *         open did). Even after 1 or 2 the device counts as open: a later call
 *         repeats neither request until DeviceDeinit(). Failures also go to
 *         the trace file ("Please Check Device Driver", "Please Check Callback
 *         function"). 3 no owner seat was free for this process (also on
 *         standard error and in the trace file: "no owner seat is free"):
 *         it got no lamp thread, so it watches nothing and nobody could tell
 *         once it is gone; its payouts then end RESULT_FAILED at once with
 *         the motor never on. The machine has 128 seats: each process that
 *         has started the device holds one, the lamp thread and the meter
 *         thread one each, and each running payout one, so a cabinet's
 *         handful of processes never comes near them. A call whose process
 *         was killed before it returned returned nothing: what it left
 *         undone is done again (see below).
 * @par Prints
 * 15 lines on standard output: "Enable all intput ports,res= 0x0" and 14
 * debounce lines.
 * @par Threads and processes
 * Holds both machine-wide locks for its whole run. The lamp thread lives in
 * the process whose call started it; the driver's events arrive in the
 * process that registered. When that process ends, however it ends, or stops
 * for more than about 100 ms (SIGSTOP, a debugger), another process that has
 * called DeviceInit() registers instead, at the lamp thread's next tick, and reads the four input ports so that the changes made
 * meanwhile reach the image; with no such process left, the next
 * DeviceInit() in any process does. A first call (on the machine or after
 * DeviceDeinit()) killed before it returned is finished the same way by
 * whichever of them comes first: the device opened unless the killed call had
 * had the open's answer, the callback registered, the input ports enabled at
 * debounce 5 and read; outputs it had not started, the next DeviceInit()
 * starts.
 */
VORN_API int32_t VORN_CALL DeviceInit(void);

/**
 * Closes the device, for every process on the machine.
 *
 * Stops no thread and changes no output: the lamp thread, a meter thread and
 * running payouts go on; the switch image keeps its last values, since the
 * driver's events stop.
 * @return 0 closed, or it was not open; 1 the driver refused the close (the
 *         device counts as closed all the same; trace file: "Please Check
 *         Device Driver").
 */
VORN_API int32_t VORN_CALL DeviceDeinit(void);

/**
 * Sets the debounce of every input port (the fourteen the start-up enables).
 * @param value in the driver's units; only the low byte counts (300 sends 44).
 * The next DeviceInit(), in any process, sets 5 again. Sent whether or not the
 * device is open.
 * @par Prints
 * 14 lines "Setting debounce of all intput ports,res= 0x%X".
 */
VORN_API void VORN_CALL DebounceSet(int32_t value);

/**
 * Sets the debounce of one input port.
 * @param port the driver's port, 0..13; only its low five bits count (35 acts
 *        as 3, -1 as 31). Ports 0..3 hold switches 25..32, 17..24, 9..16, 1..8.
 * @param value in the driver's units; only the low byte counts.
 * @par Prints
 * "Setting debounce intput port %d, res = 0x%X", with the port as given.
 */
VORN_API void VORN_CALL DebounceSetPort(int32_t port, int32_t value);
/** @} */

/** @name Switch inputs
 * The image is updated by the driver's events once DeviceInit() has run;
 * before it, every switch reads open.
 * @{ */

/**
 * Reads one switch.
 *
 * @param code switch number 1..32, ORed with flags:
 *   - 0x4000: a @b latched reading: 1 if the switch has been made at any
 *     moment since the last latched reading of it, so that a press shorter
 *     than the time between polls is not missed. The reading re-arms the latch
 *     to the switch's present level: a switch that is @b still made reads 1
 *     on every latched reading.
 *   - 0x8000: invert the result.
 *
 *   Number 34 always reads made; 0, 33 and numbers above 34 read 0 (1 with
 *   0x8000); bits 16 and up are ignored.
 * @return 1 made (contacts closed), 0 open.
 *
 * @par Pitfall: counting presses
 * Neither reading is an edge. A game that counts a coin for every latched
 * reading of 1 counts a held switch again and again (25 coins for 2 pulses, at
 * a fast poll). Count a press when the reading goes from 0 to 1 (keep the last
 * reading), or compare SwitchOpens() with its last value, which counts every
 * closure however short. A latched reading takes the catch away from every
 * other reader of that switch, in every process.
 */
VORN_API uint8_t VORN_CALL ReadSwitch(int32_t code);

/**
 * How often switch `index + 1` has been @b made (its contacts closed), since
 * the shared block was created.
 *
 * Despite its name this counts closures, the changes that make ReadSwitch()
 * read 1. It starts at 1, not 0, and wraps at 2^32; compare it with an
 * earlier value to see presses, however short, without consuming the latch.
 * @param index bit index 0..31 (switch 1 is index 0).
 * @return the count; 1 for an index out of range.
 */
VORN_API uint32_t VORN_CALL SwitchOpens(int32_t index);

/**
 * How often switch `index + 1` has @b opened (contacts parted), since the
 * shared block was created.
 *
 * Despite its name this counts openings. It starts at 0, and the first
 * DeviceInit() on the machine adds 1 for every switch that is open at that
 * moment. Wraps at 2^32.
 * @param index bit index 0..31 (switch 1 is index 0).
 * @return the count; 0 for an index out of range.
 */
VORN_API uint32_t VORN_CALL SwitchCloses(int32_t index);
/** @} */

/** @name Output inversion
 * For outputs wired active low: an inverted output's level at the board is the
 * complement of what the game asks for. The change reaches the board at the
 * next output write (at once while the lamp thread runs); machine-wide.
 * @{ */

/**
 * Inverts every output, or none.
 * @param flag low byte non-zero: every output inverted; 0: none.
 */
VORN_API void VORN_CALL ReverseOutputs(int32_t flag);

/**
 * Inverts one output or stops inverting it.
 * @param output 1..32 (low 16 bits); anything else does nothing.
 * @param flag low byte non-zero: inverted; 0: not.
 */
VORN_API void VORN_CALL ReverseOutput(int32_t output, int32_t flag);
/** @} */

/** @name Lamps and outputs
 * Each output is off, on or flashing by its mode, kept machine-wide. The
 * output number is 1..32, 255 for all, and 4095 or anything else for none
 * (low 16 bits). None of these prints anything or returns a result.
 * @{ */

/**
 * Sets output `output` on. It reaches the board at the lamp thread's next
 * refresh (within about 10 ms), @b not at once: without a running lamp thread
 * (no DeviceInit() yet, or the lamp thread's process was killed) it does not
 * reach the board until an OutputOn()/OutputOff() of any output. For a motor
 * or a coil that must switch now, use OutputOn().
 * @param output 1..32, 255 all, 4095 none (low 16 bits).
 */
VORN_API void VORN_CALL LampOn(int32_t output);

/**
 * Sets output `output` off; reaches the board like LampOn().
 * @param output 1..32, 255 all, 4095 none (low 16 bits).
 */
VORN_API void VORN_CALL LampOff(int32_t output);

/**
 * Makes output `output` flash, in step with one of five blink generators
 * shared by every process; reaches the board like LampOn().
 *
 * @param output 1..32, 255 all, 4095 none (low 16 bits).
 * @param generatorAndPhase low byte only: bits 0..2 the generator, bit 7 the
 *   phase (0x80 flashes in opposite phase to 0x00). Generators and their full
 *   on/off periods: 0 = 38 ms (26 Hz), 1 = 77 ms (13 Hz), 2 = 154 ms
 *   (6.5 Hz), 3 = 308 ms (3.25 Hz), 4 = 519 ms (1.93 Hz); each of 0..3 flips
 *   at every second flip of the one before it, so their edges line up. Generators 5..7 do not exist:
 *   the output then stays on for phase 0 and off for phase 0x80.
 * @par Pitfall
 * The generators advance only while the lamp thread runs: before
 * DeviceInit() a flashing output does not flash.
 */
VORN_API void VORN_CALL LampFlash(int32_t output, int32_t generatorAndPhase);

/**
 * Sets output `output` on and writes the outputs to the board at once, before
 * it returns (one driver request per changed 8-output port). The one to use
 * for motors, coils and anything timed. Also works before DeviceInit().
 * A port write the driver refuses prints "Write Port Error".
 * @param output 1..32, 255 all; 4095 (none) only writes the other modes out.
 */
VORN_API void VORN_CALL OutputOn(int32_t output);

/**
 * Sets output `output` off and writes the outputs at once, like OutputOn().
 * @param output 1..32, 255 all; 4095 (none) only writes the other modes out.
 */
VORN_API void VORN_CALL OutputOff(int32_t output);
/** @} */

/** @name Meters
 * 32 meters, 0..31, shared by every process: a table of MeterEntry and the
 * units pending on each. The meter thread pulses every meter that has at
 * least one step (unitsPerPulse) pending: all due meters' outputs on for
 * 80 ms, then off for 80 ms, one pulse per meter per 160 ms cycle, until none
 * is due; then it ends. A remainder smaller than one step stays pending for
 * later additions.
 * @{ */

/**
 * Sets meters 0..count-1 from an array of pointers to entries (copied; no
 * pointer is kept). Positions from 32 on are not read.
 * @param entries `count` pointers, each to one MeterEntry; a null pointer
 *        leaves its meter as it was.
 * @param count how many pointers; positions from 32 on are skipped.
 * @return count, or 0 (nothing set) when count <= 0 or when an entry read
 *         names no single output (MeterEntry::output not 1..32): then no
 *         entry of the call is stored, and the trace file says which meter
 *         was refused ("Meter %d refused: output %u").
 * MeterTableSet() is the same function under a second name.
 */
VORN_API int32_t VORN_CALL MeterInit(const MeterEntry* const* entries, int32_t count);
/**
 * The same function as MeterInit(), under a second name.
 * @param entries `count` pointers, each to one MeterEntry.
 * @param count how many pointers; positions from 32 on are skipped.
 * @return count, or 0 (nothing set) when count <= 0 or an entry read names no
 *         single output (as MeterInit()).
 */
VORN_API int32_t VORN_CALL MeterTableSet(const MeterEntry* const* entries, int32_t count);

/**
 * Sets one meter's output and step (copied).
 * @param meter 0..31 (low 16 bits); anything else does nothing and does not
 *        read `entry`.
 * @param entry the meter's output and units per pulse. It takes effect at the
 *        meter thread's next cycle: units already pending on a meter that had
 *        no step are pulsed from then on (if no thread runs, from the next
 *        MeterAdd()/MeterInc() of any meter). An entry whose output is not
 *        1..32 is refused: the meter keeps its entry, and the trace file gets
 *        "Meter %d refused: output %u".
 */
VORN_API void VORN_CALL MeterSet(int32_t meter, const MeterEntry* entry);

/**
 * Adds units to a meter and returns at once; the meter thread pulses them
 * later.
 *
 * @param meter 0..31 (low 16 bits: 3 + 65536 adds to meter 3); another number
 *        adds nothing.
 * @param units added to the meter's pending units (wrapping at 2^32).
 * @par Threads and processes
 * If no meter thread runs on the machine, this call starts one in @b this
 * process. That thread pulses the meters of every process and ends by itself
 * once none is due. A process that exits while its meter thread runs
 * finishes the pulse in flight and stops; the units not yet pulsed stay
 * pending until the next MeterAdd()/MeterInc() of any process. If that
 * process is killed or stopped, a process that started the device (at once)
 * or the next MeterAdd()/MeterInc() of any process carries the thread on: a
 * stopped process's coil goes off about 100 ms after its pulse began, every
 * unit steps the meter once, and the stopped thread, once continued, pulses
 * nothing more.
 * @par Prints
 * Two lines per pulse: "[P - O ]X" when the coil goes on and "[P - O ]." when
 * it goes off, P the units still pending, O the output.
 * @par Pitfalls
 * - There is no completion: no function tells when the units are out, and a
 *   program that exits at once may stop its own meter thread after one pulse.
 *   Give the thread the time (units / step x 160 ms) before exiting; on the
 *   simulated board, `qmxsim_meter_get` shows the board meter's count.
 * - A meter with no step (unitsPerPulse 0, as every meter starts) is never
 *   pulsed: its units stay pending, silently, until MeterSet() gives it one.
 */
VORN_API void VORN_CALL MeterAdd(int32_t meter, uint32_t units);

/**
 * Exactly MeterAdd(meter, 1).
 * @param meter 0..31 (low 16 bits).
 */
VORN_API void VORN_CALL MeterInc(int32_t meter);
/** @} */

/** @name Hopper payout
 * Payout devices 0..9 are @b per process: a configuration or a payout of one
 * process is not seen by another (whose devices start unconfigured), though
 * the motor outputs and sensors are the machine's. Until a device is
 * configured every call on it does nothing and returns 0.
 * @{ */

/**
 * Configures devices 0..count-1 from an array of pointers (each copied, as
 * PayoutDeviceSet() would); null pointers and positions from 10 on are skipped.
 * @param configs `count` pointers; position i configures device i.
 * @param count how many pointers.
 * @return count, or 0 (nothing set) when count <= 0 or when a configuration
 *         read has a motor output outside 1..32 or an exit switch number
 *         outside 1..32 (see PayoutConfig): then no device of the call is
 *         configured, and the trace file names the one refused ("Payout device
 *         %d refused: motor output %u, exit switch 0x%X").
 */
VORN_API int32_t VORN_CALL PayoutTableSet(const PayoutConfig* const* configs, int32_t count);

/**
 * Configures one payout device (the 64 bytes are copied).
 * @param device 0..9; another number or a null config does nothing.
 * @param config the hopper's motor, sensor and times. A motor output outside
 *        1..32 or an exit switch number outside 1..32 is refused: the device
 *        keeps what it had, and the trace file gets one line ("Payout device
 *        %d refused: motor output %u, exit switch 0x%X").
 * A running payout takes its sensor, options and most times at its start;
 * the motor output, cycleTime and pauseTime are read as it goes.
 */
VORN_API void VORN_CALL PayoutDeviceSet(uint16_t device, const PayoutConfig* config);

/**
 * Asks the running payout of a device to stop. Returns at once; the worker
 * switches the motor off at its next pass (after a forced pause, at its end),
 * counts the coins that still coast out (the settle, see Payout()) and ends
 * with RESULT_FAILED ("Failure = 00"), or RESULT_DONE if no coin is owed any
 * more. Follow it with PayoutInProgress() until 0 before exiting: only then
 * is the motor off and `paid` final. On an idle device it has no effect on
 * the next payout.
 * @param device 0..9, configured in this process; otherwise nothing happens.
 */
VORN_API void VORN_CALL PayoutStop(uint16_t device);

/**
 * Whether a device's payout runs.
 * @param device 0..9, configured in this process.
 * @return 1 while the device's payout runs (until its motor is off, the
 *         settle over and its worker ended); 0 otherwise, also for an
 *         unconfigured or invalid device.
 */
VORN_API uint8_t VORN_CALL PayoutInProgress(uint16_t device);

/**
 * Copies a device's status.
 * @param device 0..9, configured in this process.
 * @param record 28 writable bytes; must not be null. Left untouched for an
 *        unconfigured or invalid device.
 * @return the record's @b inProgress (1 still running, 0 ended or never
 *         started), not a success flag: `if (PayoutStatus(d, &r))` means "still
 *         paying". 0 also for an unconfigured or invalid device. Once it
 *         has returned 0 after a payout, `paid` is every coin that left the
 *         hopper for it, the coins that coasted out after the motor stopped
 *         included (see Payout()).
 */
VORN_API uint8_t VORN_CALL PayoutStatus(uint16_t device, PayoutStatusRecord* record);

/**
 * Pays `count` coins from a configured hopper and returns at once.
 *
 * Starts a worker thread in this process that switches the motor on
 * (OutputOn()), counts a coin each time the exit sensor opens after an
 * accepted made edge, forces pauses by cycleTime, and at the end switches the
 * motor off and stores the result (RESULT_DONE, RESULT_EMPTY or
 * RESULT_FAILED). Follow it with PayoutInProgress() or PayoutStatus(); stop it
 * with PayoutStop(). A count of 0 runs the motor on and off at once and ends
 * done.
 *
 * @par The settle
 * A hopper coasts: a coin already on its way when the motor goes off still
 * leaves. So after every switch-off that ends a run (all coins paid, stop,
 * empty, sensor fault) the worker keeps counting at the exit sensor until
 * the sensor has kept its level for the settle time, from the switch-off or
 * from its last change, and only then stores the result and clears
 * inProgress. The settle time is the configuration's maxMadeTime, at most
 * 1000 ms: a coin takes at most maxMadeTime to pass the sensor (longer is a
 * jam), so a coin on its way at the switch-off has come and gone by then; a
 * sensor made that long is a jam, whose coin does not leave. A coin that
 * coasts out is paid (`paid` grows, beyond the request too); the result is
 * the one the ending gave (RESULT_DONE when nothing is owed any more). So a
 * payout ends about maxMadeTime after its last coin, e.g. 300 ms later with
 * maxMadeTime 300.
 * @param device 0..9, configured; otherwise nothing happens.
 * @param count coins, 0..65535.
 * A Payout() on a device whose payout runs changes nothing. On a machine
 * where no DeviceInit() has run (or after DeviceDeinit()) the switch image
 * does not move, so the motor is not switched on: the payout ends at once
 * with RESULT_FAILED, `paid` 0, `remaining` count, inProgress 0, and the
 * trace file gets "Payout %u refused: the device is not open". When this
 * process unloads the library or exits normally, its workers switch their
 * motors off and end at once, without a settle (no one can read this
 * process's devices afterwards; the coins the sensor's counters show by then
 * are counted); a process that is killed or stops has its motors switched
 * off by another (see "Processes that are killed or stop"). An unloaded
 * library forgets its device configurations.
 * @par Prints
 * "SWIT = %d Made = YES|NO", "EMPTY TIMEOUT = %lld", "ON %d" at the start;
 * "**CYCLE TIME - OFF [..][..]" and "PAUSE FINISHED" around a forced pause;
 * "EMPTY" on an empty hopper; "Failure = %02x" (18 a sensor fault, 20 the
 * worker stalled and its motor was switched off for it, 40 no owner seat was
 * free to guard the motor, which then never ran, 00 a stop); "OFF %d" at the
 * end.
 */
VORN_API void VORN_CALL Payout(uint16_t device, uint16_t count);
/** @} */

/** @name Battery-backed memory (SRAM)
 * Up to eight banks, each with its own byte addresses from 0. Every MemRead()
 * and MemWrite() is one request to the driver; the library keeps no copy and
 * checks no address or length.
 * @{ */

/**
 * Chooses the banks of later MemRead() and MemWrite() calls.
 * @param block a bank @b mask, 1..255: bit b is bank b, so 1 is bank 0, 2 is
 *        bank 1, 4 is bank 2, 0x80 bank 7 (not a bank number: MemBlockSet(2)
 *        selects bank 1). 0 and values above 255 are ignored. Starts at 1.
 * @par Pitfall: machine-wide
 * The selection is one for the whole machine: a MemBlockSet() in one process
 * redirects the transfers of every process. Threads or processes that use
 * different banks must order their own pairs of MemBlockSet() and transfer.
 */
VORN_API void VORN_CALL MemBlockSet(uint32_t block);

/**
 * Reads `length` bytes at `address` of the selected banks into `buffer`.
 * One request, however large.
 * @param buffer the caller's memory, at least `length` bytes.
 * @param address byte address in the selected banks, passed unchecked.
 * @param length bytes to read; 0 still sends one request.
 * @return the driver's status: 0 success; anything else a failure, also
 *         written to the trace file ("Read SRAM BYTE Error"). Without a driver
 *         it returns 0 and leaves the buffer as it was.
 */
VORN_API int32_t VORN_CALL MemRead(void* buffer, uint32_t address, uint32_t length);

/**
 * Writes `length` bytes from `buffer` to `address` of the selected banks.
 * One request, however large.
 * @param buffer the caller's bytes, at least `length` of them.
 * @param address byte address in the selected banks, passed unchecked.
 * @param length bytes to write; 0 still sends one request.
 * @return the driver's status: 0 success; anything else a failure, also
 *         written to the trace file ("Write SRAM BYTE Error").
 */
VORN_API int32_t VORN_CALL MemWrite(const void* buffer, uint32_t address, uint32_t length);

/**
 * Measures how many banks answer and how large bank 0 is, by writing test
 * bytes and reading them back; every byte it overwrote is put back. It holds
 * the state lock throughout, so no transfer of any process sees a test byte.
 * The current bank selection (MemBlockSet()) is neither used nor changed.
 * @param banknum receives the bank count, 1..8; may be null.
 * @param banksize receives one bank's size in @b KiB: 1024, 2048, 3072 or
 *        4096 (1 to 4 MiB); may be null.
 * @par Prints
 * About a dozen lines ("Bank %d - b1 = ..", "Bank %d FAIL", "b1/b2/b3" lines)
 * and last "banknum=%d, banksize=%d".
 * @par Pitfall
 * Without a driver it reports 1 bank of 1024 KiB, as if a board were there.
 */
VORN_API void VORN_CALL SRAMDetect(int32_t* banknum, int32_t* banksize);
/** @} */

#ifdef __cplusplus
} /* extern "C" */

/** @name Direct port access (C++ only)
 * Exported with C++ linkage, so their argument types are part of their names;
 * C programs cannot call them. `dio_` ports count from the top of the 32-bit
 * images: port 0 is switches/outputs 25..32, port 3 is 1..8. In the images a
 * switch bit is 0 when @b made; an output bit is 1 when on (before inversion).
 * @par Pitfall
 * The output writes change the levels, not the modes: while the lamp thread
 * runs, it puts every output back to its mode (LampOn(), OutputOn(), ...)
 * within about 10 ms.
 * @{ */

/**
 * One input port's switches.
 * @param port `dio_` port 0..3 (0 = switches 25..32).
 * @return 8 switch bits, 0 = made; 0xFF for a port above 3.
 */
VORN_API unsigned char VORN_CALL dio_readbyte(unsigned long port);
/**
 * Half of the switch image.
 * @param index 0: switches 17..32 (port 0 in the high byte); 2: switches
 *        1..16; only bits 1 and 2 of index count.
 * @return 16 switch bits, 0 = made; 0xFFFF for 4 and 6.
 */
VORN_API unsigned short VORN_CALL dio_readword(unsigned long index);
/**
 * The whole switch image.
 * @param index 0; any other index gives 0xFFFFFFFF.
 * @return bit n-1 is switch n, 0 = made.
 */
VORN_API unsigned long VORN_CALL dio_readdword(unsigned long index);
/**
 * Writes the 8 outputs of one port.
 * @param port `dio_` port 0..3 (0 = outputs 25..32); others do nothing.
 * @param value bit b is the port's output b, 1 = on.
 * @return 0, also when nothing was done or the driver refused.
 */
VORN_API unsigned char VORN_CALL dio_writebyte(unsigned long port, unsigned char value);
/**
 * Writes 16 outputs.
 * @param index 0: outputs 17..32; 2: outputs 1..16; only bits 1 and 2 count,
 *        4 and 6 do nothing.
 * @param value low 16 bits, 1 = on.
 * @return 0.
 */
VORN_API unsigned char VORN_CALL dio_writeword(unsigned long index, unsigned int value);
/**
 * Writes all 32 outputs.
 * @param index 0; other indexes do nothing.
 * @param value bit n-1 is output n, 1 = on.
 * @return 0.
 */
VORN_API unsigned char VORN_CALL dio_writedword(unsigned long index, unsigned int value);
/**
 * Switches some outputs of one port on, leaving the others.
 * @param port `dio_` port 0..3; others do nothing.
 * @param bits a mask (low byte), not a bit number: 0x05 is the port's outputs 0 and 2.
 * @return 0.
 */
VORN_API unsigned char VORN_CALL dio_setbit(unsigned long port, unsigned long bits);
/**
 * Switches some outputs of one port off, leaving the others.
 * @param port `dio_` port 0..3; others do nothing.
 * @param bits a mask (low byte), not a bit number.
 * @return 0.
 */
VORN_API unsigned char VORN_CALL dio_clearbit(unsigned long port, unsigned long bits);

/**
 * Clears the flash pattern of a lamp.
 * @param lamp 0-based: lamp 0 is output 1; 0..31 name outputs, 32..63 nothing.
 * @param type 0 or 1: clear the pattern; 2: nothing.
 * @param a3 not used.
 * @param a4 not used.
 * @return 0; 1 for a lamp above 63; 2 for another type. Lamps 32..63 are
 *         accepted but name no output.
 */
VORN_API unsigned long VORN_CALL lamp_flashing(unsigned long lamp, unsigned long type, unsigned long a3, unsigned long a4);
/** @} */

static_assert(sizeof(PayoutConfig) == 64, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, motorOutput) == 0, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, exitSwitch) == 2, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, cycleTime) == 8, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, restartDelay) == 16, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, emptyTimeout) == 24, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, minLevelTime) == 32, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, maxMadeTime) == 40, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, pauseTime) == 48, "PayoutConfig layout");
static_assert(offsetof(PayoutConfig, options) == 56, "PayoutConfig layout");
static_assert(sizeof(PayoutStatusRecord) == 28, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, requested) == 0, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, remaining) == 4, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, paid) == 8, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, result) == 16, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, inProgress) == 20, "PayoutStatusRecord layout");
static_assert(offsetof(PayoutStatusRecord, deviceIndex) == 24, "PayoutStatusRecord layout");
static_assert(sizeof(MeterEntry) == 4, "MeterEntry layout");
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(PayoutConfig) == 64, "PayoutConfig layout");
_Static_assert(offsetof(PayoutConfig, options) == 56, "PayoutConfig layout");
_Static_assert(sizeof(PayoutStatusRecord) == 28, "PayoutStatusRecord layout");
_Static_assert(offsetof(PayoutStatusRecord, deviceIndex) == 24, "PayoutStatusRecord layout");
_Static_assert(sizeof(MeterEntry) == 4, "MeterEntry layout");
#endif

#endif /* LIBVORN_H */
