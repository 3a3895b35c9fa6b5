"""The records and constants of include/libvorn.h and sim/qmxsim.h as ctypes.

Each structure names its C type in ``c_name``; the package's tests compile
offsetof probes from these definitions against the C headers, so a field that
moves in C fails there.
"""
import ctypes
from ctypes import c_double, c_int8, c_int32, c_int64, c_uint8, c_uint16, c_uint32, c_uint64


class Record(ctypes.Structure):
    """A C record: compares by value and prints its fields."""

    c_name = ""

    def as_dict(self):
        result = {}
        for name, _ in self._fields_:
            value = getattr(self, name)
            if isinstance(value, Record):
                value = value.as_dict()
            elif isinstance(value, ctypes.Array):
                value = list(value)
            result[name] = value
        return result

    def __eq__(self, other):
        return type(self) is type(other) and bytes(self) == bytes(other)

    def __repr__(self):
        fields = ", ".join(f"{k}={v!r}" for k, v in self.as_dict().items() if not k.startswith("reserved"))
        return f"{type(self).__name__}({fields})"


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


class PayoutConfig(Record):
    c_name = "PayoutConfig"
    _fields_ = [
        ("motorOutput", c_uint16),
        ("exitSwitch", c_uint16),
        ("reserved4", c_uint32),
        ("cycleTime", c_uint64),
        ("restartDelay", c_uint64),
        ("emptyTimeout", c_uint64),
        ("minLevelTime", c_uint64),
        ("maxMadeTime", c_uint64),
        ("pauseTime", c_uint64),
        ("options", c_uint16),
        ("reserved58", c_uint8 * 6),
    ]


class PayoutStatusRecord(Record):
    c_name = "PayoutStatusRecord"
    _fields_ = [
        ("requested", c_uint32),
        ("remaining", c_uint32),
        ("paid", c_uint32),
        ("reserved12", c_uint32),
        ("result", c_int32),
        ("inProgress", c_uint8),
        ("reserved21", c_uint8 * 3),
        ("deviceIndex", c_uint32),
    ]


class MeterEntry(Record):
    c_name = "MeterEntry"
    _fields_ = [("output", c_uint16), ("unitsPerPulse", c_uint16)]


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

STATUS_NAMES = {
    0: "QMXSIM_OK",
    -1: "QMXSIM_E_UNKNOWN_CODE",
    -2: "QMXSIM_E_BAD_ACCESS",
    -3: "QMXSIM_E_BAD_COMMAND",
    -4: "QMXSIM_E_BAD_SELECT",
    -5: "QMXSIM_E_NULL_REQUEST",
    -6: "QMXSIM_E_NULL_BUFFER",
    -7: "QMXSIM_E_BAD_FIELD",
    -8: "QMXSIM_E_NO_BOARD",
    -9: "QMXSIM_E_BOARD_FULL",
    -10: "QMXSIM_E_SRAM_FILE",
    -11: "QMXSIM_E_POWERED_OFF",
    -20: "QMXSIM_E_ARGUMENT",
    -21: "QMXSIM_E_TIMEOUT",
    -22: "QMXSIM_E_WOULD_BLOCK",
    -23: "QMXSIM_E_NOT_MANUAL",
    -24: "QMXSIM_E_NO_SLOT",
}
globals().update({name: status for status, name in STATUS_NAMES.items()})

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


class InputPort(Record):
    c_name = "qmxsim_input_port"
    _fields_ = [("enabled", c_uint8), ("bit_mask", c_uint8), ("debounce_ms", c_uint8), ("reserved", c_uint8)]


class DeviceState(Record):
    c_name = "qmxsim_device_state"
    _fields_ = [
        ("open", c_uint8),
        ("registered", c_uint8),
        ("reserved", c_uint8 * 2),
        ("receiver_pid", c_int32),
        ("events_queued", c_uint64),
        ("events_delivered", c_uint64),
        ("events_dropped", c_uint64),
    ]


class OutputChange(Record):
    c_name = "qmxsim_output_change"
    _fields_ = [("seq", c_uint64), ("time_ns", c_uint64), ("old_word", c_uint32), ("new_word", c_uint32)]


class InputChange(Record):
    c_name = "qmxsim_input_change"
    _fields_ = [
        ("seq", c_uint64),
        ("time_ns", c_uint64),
        ("kind", c_int32),
        ("target", c_int32),
        ("fault", c_int32),
        ("reserved", c_int32),
        ("value", c_int64),
    ]


class MeterState(Record):
    c_name = "qmxsim_meter_state"
    _fields_ = [("output", c_int32), ("min_on_ms", c_uint32), ("count", c_uint32), ("short_pulses", c_uint32)]


class HopperConfig(Record):
    c_name = "qmxsim_hopper_config"
    _fields_ = [
        ("motor_output", c_int32),
        ("sensor_switch", c_int32),
        ("coins_per_second", c_double),
        ("coin_ms", c_uint32),
        ("coins", c_int32),
        ("motor_active_low", c_uint8),
        ("reserved", c_uint8 * 7),
    ]


class HopperState(Record):
    c_name = "qmxsim_hopper_state"
    _fields_ = [
        ("fitted", c_uint8),
        ("motor_on", c_uint8),
        ("sensor_made", c_uint8),
        ("jammed", c_uint8),
        ("coin_resting", c_uint8),
        ("reserved", c_uint8 * 3),
        ("chatter_ms", c_uint32),
        ("coins_out", c_uint32),
        ("coins_left", c_int32),
        ("motor_run_ns", c_uint64),
        ("config", HopperConfig),
    ]


class SramGeometry(Record):
    c_name = "qmxsim_sram_geometry"
    _fields_ = [("banks", c_int32), ("bank_mib", c_int32), ("alias", c_int8 * QMXSIM_SRAM_BANKS)]


class Fault(Record):
    c_name = "qmxsim_fault"
    _fields_ = [
        ("code", c_uint32),
        ("access", c_uint32),
        ("command", c_uint32),
        ("port_mask", c_uint32),
        ("bank_mask", c_uint32),
        ("status", c_int32),
        ("count", c_int32),
        ("reserved", c_uint32),
    ]


class JournalEntry(Record):
    c_name = "qmxsim_journal_entry"
    _fields_ = [
        ("seq", c_uint64),
        ("time_ns", c_uint64),
        ("pid", c_int32),
        ("code", c_uint32),
        ("access", c_uint32),
        ("status", c_int32),
        ("injected", c_uint8),
        ("data", c_uint8),
        ("reserved", c_uint8 * 2),
        ("record_size", c_uint32),
        ("record", c_uint8 * 32),
        ("sram_address", c_uint32),
        ("sram_length", c_uint32),
        ("sram_bank_mask", c_uint8),
        ("reserved2", c_uint8 * 7),
    ]


# Every record, for the layout check.
RECORDS = [PayoutConfig, PayoutStatusRecord, MeterEntry, InputPort, DeviceState, OutputChange, InputChange,
           MeterState, HopperConfig, HopperState, SramGeometry, Fault, JournalEntry]

__all__ = [name for name, value in list(globals().items())
           if not name.startswith("_") and (name.isupper() or (isinstance(value, type) and issubclass(value, Record)))]
