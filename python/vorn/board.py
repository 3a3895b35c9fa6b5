"""The simulated board's control interface (sim/qmxsim.h) from Python.

A process is on one board at a time: the board named by QMXSIM_BOARD when it
attaches (at its first call, and again after it powered its board off). Every
negative status raises BoardError carrying the status name.
"""
from __future__ import annotations

import contextlib
import ctypes
import os
import subprocess
from ctypes import POINTER, byref, c_char_p, c_int, c_int32, c_size_t, c_uint32, c_uint64, c_void_p
from types import TracebackType
from typing import IO, Any, Callable, Iterable, Iterator, Optional, TypeVar

from . import drivers, locations
from . import records as r
from .errors import BoardError
from .library import BytesLike, Library
from .remote import LibraryProcess
from .waiting import DEFAULT_TIMEOUT_S, wait_for

# name: (result, argument types); results of type c_int are statuses unless listed in _COUNTS.
_FUNCTIONS: dict[str, tuple[Any, list[Any]]] = {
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

_R = TypeVar("_R", bound=r.Record)
_T = TypeVar("_T")


class _Api:
    """The sim library's functions with types and status checks."""

    def __init__(self, dll: ctypes.CDLL) -> None:
        self._dll = dll
        self._functions: dict[str, Callable[..., Any]] = {}
        for name, (restype, argtypes) in _FUNCTIONS.items():
            function = getattr(dll, name)
            function.restype = restype
            function.argtypes = argtypes
            if restype is c_int:
                function.errcheck = self._checker(name)
            self._functions[name[len("qmxsim_"):]] = function

    def __getattr__(self, name: str) -> Callable[..., Any]:
        """qmxsim_NAME as NAME."""
        functions = self.__dict__.get("_functions", {})
        if name in functions:
            function: Callable[..., Any] = functions[name]
            return function
        raise AttributeError(name)

    def _checker(self, name: str) -> Callable[[int, Any, tuple[Any, ...]], int]:
        floor = _ERROR_BELOW.get(name, 0)

        def check(result: int, function: Any, arguments: tuple[Any, ...]) -> int:
            if result < floor:
                text = self._dll.qmxsim_status_text(result).decode()
                shown = ", ".join(repr(a) for a in arguments if not isinstance(a, (ctypes._Pointer, ctypes.Array)))
                raise BoardError(f"{name}({shown})", result, text)
            return result
        return check


class Edge:
    """One change of one output: ``on`` is its new level, ``time_ns`` on the board clock."""

    __slots__ = ("seq", "time_ns", "on")
    seq: int
    time_ns: int
    on: bool

    def __init__(self, seq: int, time_ns: int, on: bool) -> None:
        self.seq, self.time_ns, self.on = seq, time_ns, on

    def __repr__(self) -> str:
        return f"Edge(seq={self.seq}, time_ns={self.time_ns}, on={self.on})"


class Board:
    """The simulated board this process is on.

    With ``name`` (and ``state_dir`` or ``sram_file``), the process's environment
    is set so that it attaches to that board; the process must not be on another
    board at the time (power that one off first).
    """

    api: _Api

    def __init__(self, name: str | None = None, state_dir: str | os.PathLike[str] | None = None,
                 sram_file: str | os.PathLike[str] | None = None, sim_library: str | None = None) -> None:
        for variable, value in (("QMXSIM_BOARD", name), ("QMXSIM_STATE_DIR", state_dir),
                                ("QMXSIM_SRAM_FILE", sram_file)):
            if value is not None:
                os.environ[variable] = str(value)
        self.api = _Api(drivers.load_sim(sim_library))

    # ---- the board

    def power_on(self) -> None:
        self.api.power_on()

    def power_off(self) -> None:
        self.api.power_off()

    def reset(self) -> None:
        """Back to the power-on world; SRAM and the driver side are kept."""
        self.api.reset()

    @property
    def name(self) -> str:
        return self._text(self.api.board_name)

    @property
    def sram_file(self) -> str:
        return self._text(self.api.sram_file)

    def environment(self) -> dict[str, str]:
        """The variables that put another process on this board."""
        return {"QMXSIM_BOARD": self.name, "QMXSIM_SRAM_FILE": self.sram_file}

    @staticmethod
    def _text(call: Callable[[ctypes.Array[ctypes.c_char], int], int]) -> str:
        buffer = ctypes.create_string_buffer(1024)
        call(buffer, len(buffer))
        return buffer.value.decode()

    # ---- the board clock

    def now_ns(self) -> int:
        return int(self.api.now_ns())

    def set_manual_clock(self, manual: bool = True) -> None:
        self.api.clock_set_manual(1 if manual else 0)

    def advance(self, ms: float = 0, ns: int = 0) -> None:
        """Moves a manual board clock on, running what falls due."""
        self.api.clock_advance(int(ms * 1_000_000) + ns)

    # ---- switches

    def set_switch(self, n: int, made: bool) -> None:
        self.api.switch_set(n, 1 if made else 0)

    def pulse(self, n: int, ms: int) -> None:
        """Makes switch n now; the board opens it ms later on its clock."""
        self.api.switch_pulse(n, ms)

    @contextlib.contextmanager
    def hold(self, n: int) -> Iterator[None]:
        """Keeps switch n made for the body of a with statement."""
        self.set_switch(n, True)
        try:
            yield
        finally:
            self.set_switch(n, False)

    def switch(self, n: int) -> bool:
        """True when switch n is made as the board reports it (after debounce)."""
        return bool(self.api.switch_get(n) == 1)

    def inputs(self) -> tuple[int, int]:
        """(reported, raw) input words; a 0 bit is a made switch."""
        reported, raw = c_uint32(), c_uint32()
        self.api.inputs_read(byref(reported), byref(raw))
        return reported.value, raw.value

    def input_port(self, port: int) -> r.InputPort:
        out = r.InputPort()
        self.api.input_port_get(port, byref(out))
        return out

    def input_history(self, after_seq: int = 0) -> list[r.InputChange]:
        return self._read_ring(self.api.input_history, r.InputChange, r.QMXSIM_INPUT_HISTORY_CAPACITY, after_seq)

    def input_history_last_seq(self) -> int:
        return int(self.api.input_history_last_seq())

    # ---- device and events

    def device_state(self) -> r.DeviceState:
        out = r.DeviceState()
        self.api.device_state_get(byref(out))
        return out

    def flush_events(self, timeout_ms: int = 10000) -> None:
        self.api.events_flush(timeout_ms)

    # ---- outputs

    def outputs(self) -> int:
        word = c_uint32()
        self.api.outputs_read(byref(word))
        return word.value

    def output(self, n: int) -> bool:
        return bool(self.api.output_get(n) == 1)

    def output_history(self, after_seq: int = 0) -> list[r.OutputChange]:
        return self._read_ring(self.api.output_history, r.OutputChange, r.QMXSIM_OUTPUT_HISTORY_CAPACITY, after_seq)

    def clear_output_history(self) -> None:
        self.api.output_history_clear()

    def output_seq(self) -> int:
        """Sequence number of the newest output change kept (0 if none): a ``since`` for output_edges."""
        history = self.output_history()
        return history[-1].seq if history else 0

    def output_edges(self, n: int, since: int = 0) -> list[Edge]:
        """The changes of output n after output change ``since``, oldest first."""
        bit = 1 << (n - 1)
        return [Edge(c.seq, c.time_ns, bool(c.new_word & bit))
                for c in self.output_history(since) if (c.old_word ^ c.new_word) & bit]

    # ---- meters

    def wire_meter(self, meter: int, output: int, min_on_ms: int = 0) -> None:
        self.api.meter_wire(meter, output, min_on_ms)

    def meter(self, meter: int) -> r.MeterState:
        out = r.MeterState()
        self.api.meter_get(meter, byref(out))
        return out

    # ---- hoppers

    def fit_hopper(self, hopper: int, motor_output: int, sensor_switch: int, coins_per_second: float = 10.0,
                   coin_ms: int = 20, coins: int = r.QMXSIM_HOPPER_BOTTOMLESS, motor_active_low: bool = False) -> None:
        config = r.HopperConfig(motor_output=motor_output, sensor_switch=sensor_switch,
                                coins_per_second=coins_per_second, coin_ms=coin_ms, coins=coins,
                                motor_active_low=1 if motor_active_low else 0)
        self.api.hopper_configure(hopper, byref(config))

    def remove_hopper(self, hopper: int) -> None:
        self.api.hopper_remove(hopper)

    def fill_hopper(self, hopper: int, coins: int) -> None:
        """Coins left in the hopper (QMXSIM_HOPPER_BOTTOMLESS for no end)."""
        self.api.hopper_fill(hopper, coins)

    def empty_hopper(self, hopper: int) -> None:
        self.fill_hopper(hopper, 0)

    def jam_hopper(self, hopper: int, jammed: bool = True) -> None:
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_JAM, 1 if jammed else 0)

    def coin_at_start(self, hopper: int, resting: bool = True) -> None:
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_COIN_AT_START, 1 if resting else 0)

    def chatter(self, hopper: int, ms: int) -> None:
        """Each coin's arrival bounces for ms (0: clean sensor)."""
        self.api.hopper_fault(hopper, r.QMXSIM_HOPPER_CHATTER, ms)

    def hopper(self, hopper: int) -> r.HopperState:
        out = r.HopperState()
        self.api.hopper_get(hopper, byref(out))
        return out

    # ---- SRAM

    def sram_geometry(self) -> r.SramGeometry:
        out = r.SramGeometry()
        self.api.sram_geometry_get(byref(out))
        return out

    def set_sram_geometry(self, banks: int, bank_mib: int) -> None:
        self.api.sram_set_geometry(banks, bank_mib)

    def set_sram_alias(self, bank: int, target: int | None) -> None:
        """Bank ``bank`` answers on the cells of ``target`` (None removes the alias)."""
        self.api.sram_set_alias(bank, -1 if target is None else target)

    def sram_peek(self, bank: int, address: int, length: int) -> bytes:
        buffer = ctypes.create_string_buffer(length)
        self.api.sram_peek(bank, address, buffer, length)
        return buffer.raw

    def sram_poke(self, bank: int, address: int, data: BytesLike) -> None:
        block = bytes(data)
        self.api.sram_poke(bank, address, block, len(block))

    def sram_clear(self, banks: Iterable[int] = range(r.QMXSIM_SRAM_BANKS), value: int = 0) -> None:
        """Fills whole physical banks (every bank by default) with ``value``."""
        size = 4 * 1024 * 1024  # the largest bank; addresses wrap in smaller ones
        fill = bytes([value]) * size
        for bank in banks:
            self.sram_poke(bank, 0, fill)

    # ---- faults

    def add_fault(self, status: int, count: int = 1, code: int = 0, access: int = 0, command: int = 0,
                  port_mask: int = 0, bank_mask: int = 0) -> int:
        """Makes matching driver requests fail with ``status``; returns the rule's id."""
        rule = r.Fault(code=code, access=access, command=command, port_mask=port_mask, bank_mask=bank_mask,
                       status=status, count=count)
        return int(self.api.fault_add(byref(rule)))

    def clear_faults(self, rule: int = -1) -> None:
        self.api.fault_clear(rule)

    def fault_remaining(self, rule: int) -> int:
        return int(self.api.fault_remaining(rule))

    # ---- the journal

    def journal(self, after_seq: int = 0) -> list[r.JournalEntry]:
        return self._read_ring(self.api.journal_read, r.JournalEntry, r.QMXSIM_JOURNAL_CAPACITY, after_seq)

    def journal_last_seq(self) -> int:
        return int(self.api.journal_last_seq())

    def clear_journal(self) -> None:
        self.api.journal_clear()

    @staticmethod
    def _read_ring(read: Callable[..., int], record: type[_R], capacity: int, after_seq: int) -> list[_R]:
        entries = (record * capacity)()
        n = read(after_seq, entries, capacity)
        return list(entries[:n])

    # ---- waiting

    def wait_for(self, condition: Callable[[], Optional[_T]], timeout: float = DEFAULT_TIMEOUT_S,
                 what: str | None = None, seen: Callable[[], object] | None = None) -> _T:
        """Polls ``condition()`` until it is true and returns its value (see vorn.wait_for)."""
        return wait_for(condition, timeout, what, seen)

    def wait_for_output(self, n: int, on: bool = True, timeout: float = DEFAULT_TIMEOUT_S) -> None:
        self.wait_for(lambda: self.output(n) == on, timeout, f"output {n} to be {'on' if on else 'off'}",
                      lambda: "on" if self.output(n) else "off")

    def wait_for_switch(self, n: int, made: bool = True, timeout: float = DEFAULT_TIMEOUT_S) -> None:
        self.wait_for(lambda: self.switch(n) == made, timeout, f"switch {n} to be {'made' if made else 'open'}",
                      lambda: "made" if self.switch(n) else "open")

    def wait_for_meter(self, meter: int, count: int, timeout: float = DEFAULT_TIMEOUT_S) -> r.MeterState:
        """Waits until meter ``meter`` has counted at least ``count``; returns its state (check it exactly)."""
        return self.wait_for(lambda: s if (s := self.meter(meter)).count >= count else None, timeout,
                             f"meter {meter} to count {count}", lambda: f"count {self.meter(meter).count}")

    def wait_for_coins_out(self, hopper: int, coins: int, timeout: float = DEFAULT_TIMEOUT_S) -> r.HopperState:
        """Waits until ``coins`` have left hopper ``hopper``; returns its state (check it exactly)."""
        return self.wait_for(lambda: s if (s := self.hopper(hopper)).coins_out >= coins else None, timeout,
                             f"{coins} coins out of hopper {hopper}",
                             lambda: f"{self.hopper(hopper).coins_out} coins out")

    def wait_for_payout_end(self, library: Library | LibraryProcess, device: int,
                            timeout: float = DEFAULT_TIMEOUT_S) -> r.PayoutStatusRecord:
        """Waits through the library until payout device ``device`` has finished; returns its status record."""
        self.wait_for(lambda: bool(library.PayoutInProgress(device) == 0), timeout,
                      f"the payout on device {device} to end",
                      lambda: repr(library.PayoutStatus(device)[1]))
        record: r.PayoutStatusRecord = library.PayoutStatus(device)[1]
        return record

    # ---- measuring

    def measure_flash_periods(self, outputs: Iterable[int], rises: int = 8,
                              timeout: float = DEFAULT_TIMEOUT_S) -> dict[int, float]:
        """{output: mean period in ms between its rising edges} from now until each has flashed ``rises`` periods.

        Each output's mean is taken over all of its periods in that time, so fast ones average over many."""
        outputs = list(outputs)
        since = self.output_seq()

        def rising_edges() -> dict[int, list[int]]:
            history = self.output_history(since)
            return {n: [c.time_ns for c in history if c.new_word & ~c.old_word & (1 << (n - 1))] for n in outputs}

        def enough() -> dict[int, list[int]] | None:
            ups = rising_edges()
            return ups if all(len(times) > rises for times in ups.values()) else None
        ups = self.wait_for(enough, timeout, f"{rises} flash periods of outputs {list(outputs)}",
                            lambda: {n: len(times) for n, times in rising_edges().items()})
        return {n: (times[-1] - times[0]) / (len(times) - 1) / 1e6 for n, times in ups.items()}

    def measure_flash_period(self, n: int, rises: int = 8, timeout: float = DEFAULT_TIMEOUT_S) -> float:
        """The mean period in ms between rising edges of flashing output n, over ``rises`` periods from now."""
        return self.measure_flash_periods([n], rises, timeout)[n]

    # ---- sessions

    def record(self, path: str | os.PathLike[str]) -> Recording:
        """Starts ``vorn-board record path`` on this board; stop it with .stop() (or use it in a with statement)."""
        return Recording(self, path)

    def replay(self, path: str | os.PathLike[str], wait_for_program: bool = True, timeout: float = 60.0) -> Replay:
        """Starts ``vorn-board replay path``: plays a recording's input side back on this board's clock.

        With ``wait_for_program`` (the default) the inputs keep their distance
        from the first driver request of the program under test, which may be
        started once this returns. On a manual board clock the replay moves the
        clock to each input's time itself. Call .wait() for the end."""
        return Replay(self, path, wait_for_program, timeout)


_Tool = TypeVar("_Tool", bound="_BoardTool")


class _BoardTool:
    """vorn-board run on a board, ready once it printed its first line."""

    process: subprocess.Popen[str]
    first_line: str

    def __init__(self, board: Board, arguments: list[str]) -> None:
        environment = dict(os.environ, **board.environment())
        self.process = subprocess.Popen([locations.require("board_tool"), *arguments], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        stdout, stderr = self.process.stdout, self.process.stderr
        assert stdout is not None and stderr is not None  # both piped
        self._stdout: IO[str] = stdout
        self._stderr: IO[str] = stderr
        self.first_line = self._stdout.readline()
        if not self.first_line:
            raise RuntimeError(f"vorn-board {arguments[0]} did not start: {self._stderr.read().strip()}")

    def wait(self, timeout: float = 60.0) -> str:
        """Waits for the end; returns what it printed after its first line, raises on failure."""
        self.process.wait(timeout)  # it prints a few lines only: the pipes cannot fill
        out, err = self._stdout.read(), self._stderr.read()  # after what readline buffered
        if self.process.returncode != 0:
            raise RuntimeError(f"vorn-board exited {self.process.returncode}: {err.strip()}")
        return out

    def __enter__(self: _Tool) -> _Tool:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.stop()

    def stop(self) -> str | None:
        """Ends it; returns what it printed after its first line (a Recording), or None."""
        if self.process.poll() is None:
            self.process.terminate()
        return self.wait()


class Recording(_BoardTool):
    """``vorn-board record``: writes the board's session as JSON Lines until stopped."""

    def __init__(self, board: Board, path: str | os.PathLike[str]) -> None:
        super().__init__(board, ["record", str(path)])


class Replay(_BoardTool):
    """``vorn-board replay``: plays a recording's inputs back; .wait() for its end."""

    def __init__(self, board: Board, path: str | os.PathLike[str], wait_for_program: bool, timeout: float) -> None:
        arguments = ["replay", str(path), "--timeout", str(int(timeout * 1000))]
        if not wait_for_program:
            arguments.append("--now")
        super().__init__(board, arguments)

    def stop(self) -> None:
        self.process.terminate()
        self.process.wait()
