"""The simulated board's control interface (sim/qmxsim.h) from Python.

A process is on one board at a time: the board named by QMXSIM_BOARD when it
attaches (at its first call, and again after it powered its board off). Every
negative status raises BoardError carrying the status name.
"""
import contextlib
import ctypes
import os
import subprocess
from ctypes import POINTER, byref, c_char_p, c_int, c_int32, c_size_t, c_uint32, c_uint64, c_void_p

from . import drivers, locations
from . import records as r
from .errors import BoardError
from .waiting import DEFAULT_TIMEOUT_S, wait_for

# name: (result, argument types); results of type c_int are statuses unless listed in _COUNTS.
_FUNCTIONS = {
    "qmxsim_status_text": (c_char_p, [c_int]),
    "qmxsim_power_on": (c_int, []),
    "qmxsim_power_off": (c_int, []),
    "qmxsim_reset": (c_int, []),
    "qmxsim_board_name": (c_int, [c_char_p, c_size_t]),
    "qmxsim_sram_file": (c_int, [c_char_p, c_size_t]),
    "qmxsim_now_ns": (c_uint64, []),
    "qmxsim_clock_set_manual": (c_int, [c_int]),
    "qmxsim_clock_advance": (c_int, [c_uint64]),
    "qmxsim_switch_set": (c_int, [c_int, c_int]),
    "qmxsim_switch_pulse": (c_int, [c_int, c_uint32]),
    "qmxsim_switch_get": (c_int, [c_int]),
    "qmxsim_inputs_read": (c_int, [POINTER(c_uint32), POINTER(c_uint32)]),
    "qmxsim_input_port_get": (c_int, [c_int, POINTER(r.InputPort)]),
    "qmxsim_input_history": (c_int, [c_uint64, POINTER(r.InputChange), c_int]),
    "qmxsim_input_history_last_seq": (c_uint64, []),
    "qmxsim_device_state_get": (c_int, [POINTER(r.DeviceState)]),
    "qmxsim_events_flush": (c_int, [c_uint32]),
    "qmxsim_outputs_read": (c_int, [POINTER(c_uint32)]),
    "qmxsim_output_get": (c_int, [c_int]),
    "qmxsim_output_history": (c_int, [c_uint64, POINTER(r.OutputChange), c_int]),
    "qmxsim_output_history_clear": (c_int, []),
    "qmxsim_meter_wire": (c_int, [c_int, c_int, c_uint32]),
    "qmxsim_meter_get": (c_int, [c_int, POINTER(r.MeterState)]),
    "qmxsim_hopper_configure": (c_int, [c_int, POINTER(r.HopperConfig)]),
    "qmxsim_hopper_remove": (c_int, [c_int]),
    "qmxsim_hopper_fill": (c_int, [c_int, c_int32]),
    "qmxsim_hopper_fault": (c_int, [c_int, c_int, c_uint32]),
    "qmxsim_hopper_get": (c_int, [c_int, POINTER(r.HopperState)]),
    "qmxsim_sram_set_geometry": (c_int, [c_int, c_int]),
    "qmxsim_sram_set_alias": (c_int, [c_int, c_int]),
    "qmxsim_sram_geometry_get": (c_int, [POINTER(r.SramGeometry)]),
    "qmxsim_sram_peek": (c_int, [c_int, c_uint32, c_void_p, c_uint32]),
    "qmxsim_sram_poke": (c_int, [c_int, c_uint32, c_void_p, c_uint32]),
    "qmxsim_fault_add": (c_int, [POINTER(r.Fault)]),
    "qmxsim_fault_clear": (c_int, [c_int]),
    "qmxsim_fault_remaining": (c_int, [c_int]),
    "qmxsim_journal_read": (c_int, [c_uint64, POINTER(r.JournalEntry), c_int]),
    "qmxsim_journal_last_seq": (c_uint64, []),
    "qmxsim_journal_clear": (c_int, []),
}
# Calls whose non-negative result is a value, not QMXSIM_OK.
_VALUES = {"qmxsim_switch_get", "qmxsim_output_get", "qmxsim_input_history", "qmxsim_output_history",
           "qmxsim_fault_add", "qmxsim_journal_read"}
# fault_remaining answers -1 for "until cleared"; its errors are below that.
_ERROR_BELOW = {"qmxsim_fault_remaining": -1}

_HOPPER_FAULT_NAMES = {r.QMXSIM_HOPPER_JAM: "jam", r.QMXSIM_HOPPER_COIN_AT_START: "coin_at_start",
                       r.QMXSIM_HOPPER_CHATTER: "chatter"}


class _Api:
    """The sim library's functions with types and status checks."""

    def __init__(self, dll):
        self._dll = dll
        for name, (restype, argtypes) in _FUNCTIONS.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = argtypes
            if restype is c_int:
                function.errcheck = self._checker(name)
            setattr(self, name[len("qmxsim_"):], function)

    def _checker(self, name):
        floor = _ERROR_BELOW.get(name, 0)

        def check(result, function, arguments):
            if result < floor:
                text = self._dll.qmxsim_status_text(result).decode()
                shown = ", ".join(repr(a) for a in arguments if not isinstance(a, (ctypes._Pointer, ctypes.Array)))
                raise BoardError(f"{name}({shown})", result, text)
            return result
        return check


class Edge:
    """One change of one output: ``on`` is its new level, ``time_ns`` on the board clock."""

    __slots__ = ("seq", "time_ns", "on")

    def __init__(self, seq, time_ns, on):
        self.seq, self.time_ns, self.on = seq, time_ns, on

    def __repr__(self):
        return f"Edge(seq={self.seq}, time_ns={self.time_ns}, on={self.on})"


class Board:
    """The simulated board this process is on.

    With ``name`` (and ``state_dir`` or ``sram_file``), the process's environment
    is set so that it attaches to that board; the process must not be on another
    board at the time (power that one off first).
    """

    def __init__(self, name=None, state_dir=None, sram_file=None, sim_library=None):
        for variable, value in (("QMXSIM_BOARD", name), ("QMXSIM_STATE_DIR", state_dir),
                                ("QMXSIM_SRAM_FILE", sram_file)):
            if value is not None:
                os.environ[variable] = str(value)
        self.api = _Api(drivers.load_sim(sim_library))

    # ---- the board

    def power_on(self):
        self.api.power_on()

    def power_off(self):
        self.api.power_off()

    def reset(self):
        """Back to the power-on world; SRAM and the driver side are kept."""
        self.api.reset()

    @property
    def name(self):
        return self._text(self.api.board_name)

    @property
    def sram_file(self):
        return self._text(self.api.sram_file)

    def environment(self):
        """The variables that put another process on this board."""
        return {"QMXSIM_BOARD": self.name, "QMXSIM_SRAM_FILE": self.sram_file}

    @staticmethod
    def _text(call):
        buffer = ctypes.create_string_buffer(1024)
        call(buffer, len(buffer))
        return buffer.value.decode()

    # ---- the board clock

    def now_ns(self):
        return self.api.now_ns()

    def set_manual_clock(self, manual=True):
        self.api.clock_set_manual(1 if manual else 0)

    def advance(self, ms=0, ns=0):
        """Moves a manual board clock on, running what falls due."""
        self.api.clock_advance(int(ms * 1_000_000) + ns)

    # ---- switches

    def set_switch(self, n, made):
        self.api.switch_set(n, 1 if made else 0)

    def pulse(self, n, ms):
        """Makes switch n now; the board opens it ms later on its clock."""
        self.api.switch_pulse(n, ms)

    @contextlib.contextmanager
    def hold(self, n):
        """Keeps switch n made for the body of a with statement."""
        self.set_switch(n, True)
        try:
            yield
        finally:
            self.set_switch(n, False)

    def switch(self, n):
        """True when switch n is made as the board reports it (after debounce)."""
        return self.api.switch_get(n) == 1

    def inputs(self):
        """(reported, raw) input words; a 0 bit is a made switch."""
        reported, raw = c_uint32(), c_uint32()
        self.api.inputs_read(byref(reported), byref(raw))
        return reported.value, raw.value

    def input_port(self, port):
        out = r.InputPort()
        self.api.input_port_get(port, byref(out))
        return out

    def input_history(self, after_seq=0):
        return self._read_ring(self.api.input_history, r.InputChange, r.QMXSIM_INPUT_HISTORY_CAPACITY, after_seq)

    def input_history_last_seq(self):
        return self.api.input_history_last_seq()

    # ---- device and events

    def device_state(self):
        out = r.DeviceState()
        self.api.device_state_get(byref(out))
        return out

    def flush_events(self, timeout_ms=10000):
        self.api.events_flush(timeout_ms)

    # ---- outputs

    def outputs(self):
        word = c_uint32()
        self.api.outputs_read(byref(word))
        return word.value

    def output(self, n):
        return self.api.output_get(n) == 1

    def output_history(self, after_seq=0):
        return self._read_ring(self.api.output_history, r.OutputChange, r.QMXSIM_OUTPUT_HISTORY_CAPACITY, after_seq)

    def clear_output_history(self):
        self.api.output_history_clear()

    def output_seq(self):
        """Sequence number of the newest output change kept (0 if none): a ``since`` for output_edges."""
        history = self.output_history()
        return history[-1].seq if history else 0

    def output_edges(self, n, since=0):
        """The changes of output n after output change ``since``, oldest first."""
        bit = 1 << (n - 1)
        return [Edge(c.seq, c.time_ns, bool(c.new_word & bit))
                for c in self.output_history(since) if (c.old_word ^ c.new_word) & bit]

    # ---- meters

    def wire_meter(self, meter, output, min_on_ms=0):
        self.api.meter_wire(meter, output, min_on_ms)

    def meter(self, meter):
        out = r.MeterState()
        self.api.meter_get(meter, byref(out))
        return out

    # ---- hoppers

    def fit_hopper(self, hopper, motor_output, sensor_switch, coins_per_second=10.0, coin_ms=20,
                   coins=r.QMXSIM_HOPPER_BOTTOMLESS, motor_active_low=False):
        config = r.HopperConfig(motor_output=motor_output, sensor_switch=sensor_switch,
                                coins_per_second=coins_per_second, coin_ms=coin_ms, coins=coins,
                                motor_active_low=1 if motor_active_low else 0)
        self.api.hopper_configure(hopper, byref(config))

    def remove_hopper(self, hopper):
        self.api.hopper_remove(hopper)

    def fill_hopper(self, hopper, coins):
        """Coins left in the hopper (QMXSIM_HOPPER_BOTTOMLESS for no end)."""
        self.api.hopper_fill(hopper, coins)

    def empty_hopper(self, hopper):
        self.fill_hopper(hopper, 0)

    def jam_hopper(self, hopper, jammed=True):
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_JAM, 1 if jammed else 0)

    def coin_at_start(self, hopper, resting=True):
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_COIN_AT_START, 1 if resting else 0)

    def chatter(self, hopper, ms):
        """Each coin's arrival bounces for ms (0: clean sensor)."""
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_CHATTER, ms)

    def hopper(self, hopper):
        out = r.HopperState()
        self.api.hopper_get(hopper, byref(out))
        return out

    # ---- SRAM

    def sram_geometry(self):
        out = r.SramGeometry()
        self.api.sram_geometry_get(byref(out))
        return out

    def set_sram_geometry(self, banks, bank_mib):
        self.api.sram_set_geometry(banks, bank_mib)

    def set_sram_alias(self, bank, target):
        """Bank ``bank`` answers on the cells of ``target`` (None removes the alias)."""
        self.api.sram_set_alias(bank, -1 if target is None else target)

    def sram_peek(self, bank, address, length):
        buffer = ctypes.create_string_buffer(length)
        self.api.sram_peek(bank, address, buffer, length)
        return buffer.raw

    def sram_poke(self, bank, address, data):
        data = bytes(data)
        self.api.sram_poke(bank, address, data, len(data))

    def sram_clear(self, banks=range(r.QMXSIM_SRAM_BANKS), value=0):
        """Fills whole physical banks (every bank by default) with ``value``."""
        size = 4 * 1024 * 1024  # the largest bank; addresses wrap in smaller ones
        fill = bytes([value]) * size
        for bank in banks:
            self.sram_poke(bank, 0, fill)

    # ---- faults

    def add_fault(self, status, count=1, code=0, access=0, command=0, port_mask=0, bank_mask=0):
        """Makes matching driver requests fail with ``status``; returns the rule's id."""
        rule = r.Fault(code=code, access=access, command=command, port_mask=port_mask, bank_mask=bank_mask,
                       status=status, count=count)
        return self.api.fault_add(byref(rule))

    def clear_faults(self, rule=-1):
        self.api.fault_clear(rule)

    def fault_remaining(self, rule):
        return self.api.fault_remaining(rule)

    # ---- the journal

    def journal(self, after_seq=0):
        return self._read_ring(self.api.journal_read, r.JournalEntry, r.QMXSIM_JOURNAL_CAPACITY, after_seq)

    def journal_last_seq(self):
        return self.api.journal_last_seq()

    def clear_journal(self):
        self.api.journal_clear()

    @staticmethod
    def _read_ring(read, record, capacity, after_seq):
        entries = (record * capacity)()
        n = read(after_seq, entries, capacity)
        return list(entries[:n])

    # ---- waiting

    def wait_for(self, condition, timeout=DEFAULT_TIMEOUT_S, what=None, seen=None):
        """Polls ``condition()`` until it is true and returns its value (see vorn.wait_for)."""
        return wait_for(condition, timeout, what, seen)

    def wait_for_output(self, n, on=True, timeout=DEFAULT_TIMEOUT_S):
        self.wait_for(lambda: self.output(n) == on, timeout, f"output {n} to be {'on' if on else 'off'}",
                      lambda: "on" if self.output(n) else "off")

    def wait_for_switch(self, n, made=True, timeout=DEFAULT_TIMEOUT_S):
        self.wait_for(lambda: self.switch(n) == made, timeout, f"switch {n} to be {'made' if made else 'open'}",
                      lambda: "made" if self.switch(n) else "open")

    def wait_for_meter(self, meter, count, timeout=DEFAULT_TIMEOUT_S):
        """Waits until meter ``meter`` has counted at least ``count``; returns its state (check it exactly)."""
        return self.wait_for(lambda: (s := self.meter(meter)).count >= count and s, timeout,
                             f"meter {meter} to count {count}", lambda: f"count {self.meter(meter).count}")

    def wait_for_coins_out(self, hopper, coins, timeout=DEFAULT_TIMEOUT_S):
        """Waits until ``coins`` have left hopper ``hopper``; returns its state (check it exactly)."""
        return self.wait_for(lambda: (s := self.hopper(hopper)).coins_out >= coins and s, timeout,
                             f"{coins} coins out of hopper {hopper}",
                             lambda: f"{self.hopper(hopper).coins_out} coins out")

    def wait_for_payout_end(self, library, device, timeout=DEFAULT_TIMEOUT_S):
        """Waits through the library until payout device ``device`` has finished; returns its status record."""
        self.wait_for(lambda: library.PayoutInProgress(device) == 0, timeout,
                      f"the payout on device {device} to end",
                      lambda: repr(library.PayoutStatus(device)[1]))
        return library.PayoutStatus(device)[1]

    # ---- measuring

    def measure_flash_periods(self, outputs, rises=8, timeout=DEFAULT_TIMEOUT_S):
        """{output: mean period in ms between its rising edges} from now until each has flashed ``rises`` periods.

        Each output's mean is taken over all of its periods in that time, so fast ones average over many."""
        since = self.output_seq()

        def rising_edges():
            history = self.output_history(since)
            return {n: [c.time_ns for c in history if c.new_word & ~c.old_word & (1 << (n - 1))] for n in outputs}

        def enough():
            ups = rising_edges()
            return ups if all(len(times) > rises for times in ups.values()) else None
        ups = self.wait_for(enough, timeout, f"{rises} flash periods of outputs {list(outputs)}",
                            lambda: {n: len(times) for n, times in rising_edges().items()})
        return {n: (times[-1] - times[0]) / (len(times) - 1) / 1e6 for n, times in ups.items()}

    def measure_flash_period(self, n, rises=8, timeout=DEFAULT_TIMEOUT_S):
        """The mean period in ms between rising edges of flashing output n, over ``rises`` periods from now."""
        return self.measure_flash_periods([n], rises, timeout)[n]

    # ---- sessions

    def record(self, path):
        """Starts ``vorn-board record path`` on this board; stop it with .stop() (or use it in a with statement)."""
        return Recording(self, path)

    def replay(self, path, wait_for_program=True, timeout=60.0):
        """Starts ``vorn-board replay path``: plays a recording's input side back on this board's clock.

        With ``wait_for_program`` (the default) the inputs keep their distance
        from the first driver request of the program under test, which may be
        started once this returns. On a manual board clock the replay moves the
        clock to each input's time itself. Call .wait() for the end."""
        return Replay(self, path, wait_for_program, timeout)


class _BoardTool:
    """vorn-board run on a board, ready once it printed its first line."""

    def __init__(self, board, arguments):
        environment = dict(os.environ, **board.environment())
        self.process = subprocess.Popen([locations.require("board_tool"), *arguments], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.first_line = self.process.stdout.readline()
        if not self.first_line:
            raise RuntimeError(f"vorn-board {arguments[0]} did not start: {self.process.stderr.read().strip()}")

    def wait(self, timeout=60.0):
        """Waits for the end; returns what it printed after its first line, raises on failure."""
        self.process.wait(timeout)  # it prints a few lines only: the pipes cannot fill
        out, err = self.process.stdout.read(), self.process.stderr.read()  # after what readline buffered
        if self.process.returncode != 0:
            raise RuntimeError(f"vorn-board exited {self.process.returncode}: {err.strip()}")
        return out

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        return self.wait()


class Recording(_BoardTool):
    def __init__(self, board, path):
        super().__init__(board, ["record", str(path)])


class Replay(_BoardTool):
    def __init__(self, board, path, wait_for_program, timeout):
        arguments = ["replay", str(path), "--timeout", str(int(timeout * 1000))]
        if not wait_for_program:
            arguments.append("--now")
        super().__init__(board, arguments)

    def stop(self):
        self.process.terminate()
        self.process.wait()
