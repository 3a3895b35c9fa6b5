"""The records and constants of include/libvorn.h and sim/qmxsim.h as ctypes.

Each structure names its C type in ``c_name`` and declares its fields once, as
annotations: the Python type a field reads as, and its ctypes type. The
package's tests compile offsetof probes from these definitions against the C
headers, so a field that moves in C fails there.
"""
import ctypes
from ctypes import c_double, c_int8, c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64
from typing import Annotated, Any, Callable, ClassVar, TypeVar

_U8 = Annotated[int, c_uint8]
_U16 = Annotated[int, c_uint16]
_U32 = Annotated[int, c_uint32]
_U64 = Annotated[int, c_uint64]
_I8 = Annotated[int, c_int8]
_I32 = Annotated[int, c_int32]
_I64 = Annotated[int, c_int64]
_F64 = Annotated[float, c_double]


class Record(ctypes.Structure):
    """A C record: compares by value and prints its fields."""

    c_name: ClassVar[str] = ""

    def as_dict(self) -> dict[str, Any]:
        result: dict[str, Any] = {}
        for name, *_ in self._fields_:
            value = getattr(self, name)
            if isinstance(value, Record):
                value = value.as_dict()
            elif isinstance(value, ctypes.Array):
                value = list(value)
            result[name] = value
        return result

    def __eq__(self, other: object) -> bool:
        return isinstance(other, Record) and type(self) is type(other) and bytes(self) == bytes(other)

    def __repr__(self) -> str:
        fields = ", ".join(f"{k}={v!r}" for k, v in self.as_dict().items() if not k.startswith("reserved"))
        return f"{type(self).__name__}({fields})"


_R = TypeVar("_R", bound=type[Record])


def record(c_name: str) -> Callable[[_R], _R]:
    """Lays a Record class out from its annotations, in their order: a field
    annotated ``Annotated[T, ctype]`` is a ctype, a field annotated with a
    Record class is that record. (The annotations must be objects, not
    strings: this module has no ``from __future__ import annotations``.)"""
    def lay_out(cls: _R) -> _R:
        cls.c_name = c_name
        hints = cls.__dict__.get("__annotations__", {})
        cls._fields_ = [(name, getattr(hint, "__metadata__", (hint,))[0]) for name, hint in hints.items()]
        return cls
    return lay_out


# ---- libvorn.h

OPT_ANY_EDGE = 0x01
OPT_COIN_AT_START = 0x02
OPT_NO_CYCLE = 0x04

RESULT_DONE = 1
RESULT_EMPTY = -1
RESULT_FAILED = -2

READ_LATCHED = 0x4000  # ReadSwitch flags
READ_INVERTED = 0x8000
ALL_OUTPUTS = 255
NO_OUTPUT = 4095


@record("PayoutConfig")
class PayoutConfig(Record):
    motorOutput: _U16
    exitSwitch: _U16
    reserved4: _U32
    cycleTime: _U64
    restartDelay: _U64
    emptyTimeout: _U64
    minLevelTime: _U64
    maxMadeTime: _U64
    pauseTime: _U64
    options: _U16
    reserved58: Annotated[ctypes.Array[c_uint8], c_uint8 * 6]


@record("PayoutStatusRecord")
class PayoutStatusRecord(Record):
    requested: _U32
    remaining: _U32
    paid: _U32
    reserved12: _U32
    result: _I32
    inProgress: _U8
    reserved21: Annotated[ctypes.Array[c_uint8], c_uint8 * 3]
    deviceIndex: _U32


@record("MeterEntry")
class MeterEntry(Record):
    output: _U16
    unitsPerPulse: _U16


# Blink generators of LampFlash and their nominal full on/off periods in ms.
FLASH_GENERATORS = 5
FLASH_NOMINAL_PERIOD_MS = {0: 38.5, 1: 76.9, 2: 153.8, 3: 307.7, 4: 519.2}

# ---- driver requests (the codes in the journal)

CTL_DEVICE = 0x02010100
CTL_INPUT_CONFIG = 0x020F0100
CTL_PORT = 0x020F0200
CTL_SRAM = 0x02030100
ACCESS_SET = 0x08
ACCESS_GET = 0x20
DEVICE_OP_OPEN = 1
DEVICE_OP_REGISTER = 2
DEVICE_OP_CLOSE = 4

# ---- qmxsim.h

QMXSIM_OK = 0
QMXSIM_E_UNKNOWN_CODE = -1
QMXSIM_E_BAD_ACCESS = -2
QMXSIM_E_BAD_COMMAND = -3
QMXSIM_E_BAD_SELECT = -4
QMXSIM_E_NULL_REQUEST = -5
QMXSIM_E_NULL_BUFFER = -6
QMXSIM_E_BAD_FIELD = -7
QMXSIM_E_NO_BOARD = -8
QMXSIM_E_BOARD_FULL = -9
QMXSIM_E_SRAM_FILE = -10
QMXSIM_E_POWERED_OFF = -11
QMXSIM_E_ARGUMENT = -20
QMXSIM_E_TIMEOUT = -21
QMXSIM_E_WOULD_BLOCK = -22
QMXSIM_E_NOT_MANUAL = -23
QMXSIM_E_NO_SLOT = -24
STATUS_NAMES: dict[int, str] = {
    status: name for name, status in list(globals().items()) if name == "QMXSIM_OK" or name.startswith("QMXSIM_E_")}

QMXSIM_OUTPUT_HISTORY_CAPACITY = 4096
QMXSIM_INPUT_HISTORY_CAPACITY = 4096
QMXSIM_JOURNAL_CAPACITY = 4096
QMXSIM_METERS = 32
QMXSIM_METER_DEFAULT_MIN_ON_MS = 20
QMXSIM_HOPPERS = 10
QMXSIM_HOPPER_BOTTOMLESS = -1
QMXSIM_SRAM_BANKS = 8
QMXSIM_FAULTS = 32
QMXSIM_FAULT_UNTIL_CLEARED = -1

QMXSIM_HOPPER_JAM = 1
QMXSIM_HOPPER_COIN_AT_START = 2
QMXSIM_HOPPER_CHATTER = 3

QMXSIM_INPUT_SWITCH = 1
QMXSIM_INPUT_PULSE = 2
QMXSIM_INPUT_PULSE_END = 3
QMXSIM_INPUT_HOPPER_FILL = 4
QMXSIM_INPUT_HOPPER_FAULT = 5


@record("qmxsim_input_port")
class InputPort(Record):
    enabled: _U8
    bit_mask: _U8
    debounce_ms: _U8
    reserved: _U8


@record("qmxsim_device_state")
class DeviceState(Record):
    open: _U8
    registered: _U8
    reserved: Annotated[ctypes.Array[c_uint8], c_uint8 * 2]
    receiver_pid: _I32
    events_queued: _U64
    events_delivered: _U64
    events_dropped: _U64


@record("qmxsim_output_change")
class OutputChange(Record):
    seq: _U64
    time_ns: _U64
    old_word: _U32
    new_word: _U32


@record("qmxsim_input_change")
class InputChange(Record):
    seq: _U64
    time_ns: _U64
    kind: _I32
    target: _I32
    fault: _I32
    reserved: _I32
    value: _I64


@record("qmxsim_meter_state")
class MeterState(Record):
    output: _I32
    min_on_ms: _U32
    count: _U32
    short_pulses: _U32


@record("qmxsim_hopper_config")
class HopperConfig(Record):
    motor_output: _I32
    sensor_switch: _I32
    coins_per_second: _F64
    coin_ms: _U32
    coins: _I32
    motor_active_low: _U8
    reserved: Annotated[ctypes.Array[c_uint8], c_uint8 * 7]


@record("qmxsim_hopper_state")
class HopperState(Record):
    fitted: _U8
    motor_on: _U8
    sensor_made: _U8
    jammed: _U8
    coin_resting: _U8
    reserved: Annotated[ctypes.Array[c_uint8], c_uint8 * 3]
    chatter_ms: _U32
    coins_out: _U32
    coins_left: _I32
    motor_run_ns: _U64
    config: HopperConfig


@record("qmxsim_sram_geometry")
class SramGeometry(Record):
    banks: _I32
    bank_mib: _I32
    alias: Annotated[ctypes.Array[c_int8], c_int8 * QMXSIM_SRAM_BANKS]


@record("qmxsim_fault")
class Fault(Record):
    code: _U32
    access: _U32
    command: _U32
    port_mask: _U32
    bank_mask: _U32
    status: _I32
    count: _I32
    reserved: _U32


@record("qmxsim_journal_entry")
class JournalEntry(Record):
    seq: _U64
    time_ns: _U64
    pid: _I32
    code: _U32
    access: _U32
    status: _I32
    injected: _U8
    data: _U8
    reserved: Annotated[ctypes.Array[c_uint8], c_uint8 * 2]
    record_size: _U32
    record: Annotated[ctypes.Array[c_uint8], c_uint8 * 32]
    sram_address: _U32
    sram_length: _U32
    sram_bank_mask: _U8
    reserved2: Annotated[ctypes.Array[c_uint8], c_uint8 * 7]


# Every record, for the layout check.
RECORDS: list[type[Record]] = [PayoutConfig, PayoutStatusRecord, MeterEntry, InputPort, DeviceState, OutputChange,
                               InputChange, MeterState, HopperConfig, HopperState, SramGeometry, Fault, JournalEntry]

# What ``from vorn.records import *`` (and so ``vorn``) gives: every record and constant.
__all__ = [
    "Record", "OPT_ANY_EDGE", "OPT_COIN_AT_START", "OPT_NO_CYCLE", "RESULT_DONE", "RESULT_EMPTY", "RESULT_FAILED",
    "READ_LATCHED", "READ_INVERTED", "ALL_OUTPUTS", "NO_OUTPUT", "PayoutConfig", "PayoutStatusRecord", "MeterEntry",
    "FLASH_GENERATORS", "FLASH_NOMINAL_PERIOD_MS", "CTL_DEVICE", "CTL_INPUT_CONFIG", "CTL_PORT", "CTL_SRAM",
    "ACCESS_SET", "ACCESS_GET", "DEVICE_OP_OPEN", "DEVICE_OP_REGISTER", "DEVICE_OP_CLOSE", "QMXSIM_OK",
    "QMXSIM_E_UNKNOWN_CODE", "QMXSIM_E_BAD_ACCESS", "QMXSIM_E_BAD_COMMAND", "QMXSIM_E_BAD_SELECT",
    "QMXSIM_E_NULL_REQUEST", "QMXSIM_E_NULL_BUFFER", "QMXSIM_E_BAD_FIELD", "QMXSIM_E_NO_BOARD",
    "QMXSIM_E_BOARD_FULL", "QMXSIM_E_SRAM_FILE", "QMXSIM_E_POWERED_OFF", "QMXSIM_E_ARGUMENT", "QMXSIM_E_TIMEOUT",
    "QMXSIM_E_WOULD_BLOCK", "QMXSIM_E_NOT_MANUAL", "QMXSIM_E_NO_SLOT", "STATUS_NAMES",
    "QMXSIM_OUTPUT_HISTORY_CAPACITY", "QMXSIM_INPUT_HISTORY_CAPACITY", "QMXSIM_JOURNAL_CAPACITY", "QMXSIM_METERS",
    "QMXSIM_METER_DEFAULT_MIN_ON_MS", "QMXSIM_HOPPERS", "QMXSIM_HOPPER_BOTTOMLESS", "QMXSIM_SRAM_BANKS",
    "QMXSIM_FAULTS", "QMXSIM_FAULT_UNTIL_CLEARED", "QMXSIM_HOPPER_JAM", "QMXSIM_HOPPER_COIN_AT_START",
    "QMXSIM_HOPPER_CHATTER", "QMXSIM_INPUT_SWITCH", "QMXSIM_INPUT_PULSE", "QMXSIM_INPUT_PULSE_END",
    "QMXSIM_INPUT_HOPPER_FILL", "QMXSIM_INPUT_HOPPER_FAULT", "InputPort", "DeviceState", "OutputChange",
    "InputChange", "MeterState", "HopperConfig", "HopperState", "SramGeometry", "Fault", "JournalEntry", "RECORDS",
]
