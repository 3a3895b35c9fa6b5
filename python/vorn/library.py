"""The library's exported interface (include/libvorn.h) from Python.

The library binds its driver when it loads, by the name libQMXLIB.so, so the
driver is chosen before: ``Library("sim")`` loads the simulated board's library
first, ``Library("real")`` leaves the system's search to find the board's own
driver, and a path loads that driver library first. A process loads the library
once, for its whole life (the library stays mapped and its threads run until
the process ends); the test build takes its machine-wide names' prefix from
VORN_TEST_NAME_PREFIX at that moment.
"""
from __future__ import annotations

import ctypes
import os
import threading
from ctypes import POINTER, byref, c_int32, c_ubyte, c_uint, c_uint8, c_uint16, c_uint32, c_ulong, c_ushort, c_void_p

from typing import Any, Callable, Iterable, TypeVar, Union

from . import drivers, locations
from . import records as r

# A driver: "sim", "real" or the path of a driver library.
Driver = Union[str, os.PathLike[str]]
# A meter's entry: a MeterEntry or an (output, unitsPerPulse) pair.
MeterEntryLike = Union[r.MeterEntry, tuple[int, int]]
# Bytes for MemWrite and sram_poke: anything bytes() takes.
BytesLike = Union[bytes, bytearray, memoryview, Iterable[int]]

_R = TypeVar("_R", bound=r.Record)
_void = None
# Exported name: (symbol, result, argument types). The dio_ functions and
# lamp_flashing have C++ linkage: their symbols carry their argument types.
EXPORTS: dict[str, tuple[str, Any, list[Any]]] = {
    "DeviceInit": ("DeviceInit", c_int32, []),
    "DeviceDeinit": ("DeviceDeinit", c_int32, []),
    "DebounceSet": ("DebounceSet", _void, [c_int32]),
    "DebounceSetPort": ("DebounceSetPort", _void, [c_int32, c_int32]),
    "ReadSwitch": ("ReadSwitch", c_uint8, [c_int32]),
    "SwitchOpens": ("SwitchOpens", c_uint32, [c_int32]),
    "SwitchCloses": ("SwitchCloses", c_uint32, [c_int32]),
    "ReverseOutputs": ("ReverseOutputs", _void, [c_int32]),
    "ReverseOutput": ("ReverseOutput", _void, [c_int32, c_int32]),
    "LampOn": ("LampOn", _void, [c_int32]),
    "LampOff": ("LampOff", _void, [c_int32]),
    "LampFlash": ("LampFlash", _void, [c_int32, c_int32]),
    "OutputOn": ("OutputOn", _void, [c_int32]),
    "OutputOff": ("OutputOff", _void, [c_int32]),
    "MeterInit": ("MeterInit", c_int32, [POINTER(POINTER(r.MeterEntry)), c_int32]),
    "MeterTableSet": ("MeterTableSet", c_int32, [POINTER(POINTER(r.MeterEntry)), c_int32]),
    "MeterSet": ("MeterSet", _void, [c_int32, POINTER(r.MeterEntry)]),
    "MeterAdd": ("MeterAdd", _void, [c_int32, c_uint32]),
    "MeterInc": ("MeterInc", _void, [c_int32]),
    "PayoutTableSet": ("PayoutTableSet", c_int32, [POINTER(POINTER(r.PayoutConfig)), c_int32]),
    "PayoutDeviceSet": ("PayoutDeviceSet", _void, [c_uint16, POINTER(r.PayoutConfig)]),
    "PayoutStop": ("PayoutStop", _void, [c_uint16]),
    "PayoutInProgress": ("PayoutInProgress", c_uint8, [c_uint16]),
    "PayoutStatus": ("PayoutStatus", c_uint8, [c_uint16, POINTER(r.PayoutStatusRecord)]),
    "Payout": ("Payout", _void, [c_uint16, c_uint16]),
    "MemBlockSet": ("MemBlockSet", _void, [c_uint32]),
    "MemRead": ("MemRead", c_int32, [c_void_p, c_uint32, c_uint32]),
    "MemWrite": ("MemWrite", c_int32, [c_void_p, c_uint32, c_uint32]),
    "SRAMDetect": ("SRAMDetect", _void, [POINTER(c_int32), POINTER(c_int32)]),
    "dio_readbyte": ("_Z12dio_readbytem", c_ubyte, [c_ulong]),
    "dio_readword": ("_Z12dio_readwordm", c_ushort, [c_ulong]),
    "dio_readdword": ("_Z13dio_readdwordm", c_ulong, [c_ulong]),
    "dio_writebyte": ("_Z13dio_writebytemh", c_ubyte, [c_ulong, c_ubyte]),
    "dio_writeword": ("_Z13dio_writewordmj", c_ubyte, [c_ulong, c_uint]),
    "dio_writedword": ("_Z14dio_writedwordmj", c_ubyte, [c_ulong, c_uint]),
    "dio_setbit": ("_Z10dio_setbitmm", c_ubyte, [c_ulong, c_ulong]),
    "dio_clearbit": ("_Z12dio_clearbitmm", c_ubyte, [c_ulong, c_ulong]),
    "lamp_flashing": ("_Z13lamp_flashingmmmm", c_ulong, [c_ulong, c_ulong, c_ulong, c_ulong]),
}

_lock = threading.Lock()
_loaded: tuple[str, ctypes.CDLL] | None = None  # (path, CDLL) of this process


def _load(path: str) -> ctypes.CDLL:
    global _loaded
    with _lock:
        if _loaded is None:
            _loaded = (path, ctypes.CDLL(path))
        elif _loaded[0] != path:
            raise RuntimeError(f"this process has loaded the library {_loaded[0]}; it cannot load {path} too")
        return _loaded[1]


def _choose_driver(driver: Driver | None) -> None:
    if driver == "sim":
        drivers.load_sim()
    elif driver == "real":
        if drivers.sim_loaded():
            raise RuntimeError("the simulated board is loaded in this process: the library would bind it, "
                               "not the real driver")
    elif driver:
        drivers.load_sim(str(driver))  # any driver library of that name, loaded first
    else:
        raise ValueError('choose the driver: "sim", "real" or the path of a driver library')


def _meter_entry(entry: MeterEntryLike | None) -> r.MeterEntry | None:
    if entry is None or isinstance(entry, r.MeterEntry):
        return entry
    output, units = entry
    return r.MeterEntry(output, units)


def _pointer_table(kind: type[_R], items: Iterable[_R | None]) -> tuple[ctypes.Array[Any], int]:
    listed = list(items)
    table = (POINTER(kind) * max(len(listed), 1))()
    for i, item in enumerate(listed):
        if item is not None:
            table[i] = ctypes.pointer(item)
    return table, len(listed)


class Library:
    """The exported functions as methods, named as in the header.

    Pointer arguments become Python values: MeterSet takes a MeterEntry or an
    (output, unitsPerPulse) pair, PayoutStatus returns (result, record), MemRead
    returns (status, bytes), SRAMDetect returns (banks, bank size in KiB). The
    bare functions are in ``raw``.
    """

    driver: Driver
    path: str
    raw: ctypes.CDLL

    def __init__(self, driver: Driver, path: str | None = None) -> None:
        _choose_driver(driver)
        self.driver = driver
        self.path = path or locations.require("library")
        self.raw = _load(self.path)
        self._functions: dict[str, Callable[..., Any]] = {}
        for name, (symbol, restype, argtypes) in EXPORTS.items():
            function = getattr(self.raw, symbol)
            function.restype = restype
            function.argtypes = argtypes
            self._functions[name] = function

    def __getattr__(self, name: str) -> Callable[..., Any]:
        functions = self.__dict__.get("_functions", {})
        if name in functions:
            function: Callable[..., Any] = functions[name]
            return function
        raise AttributeError(name)

    def MeterInit(self, entries: Iterable[MeterEntryLike | None]) -> int:
        table, count = _pointer_table(r.MeterEntry, [_meter_entry(e) for e in entries])
        return int(self._functions["MeterInit"](table, count))

    def MeterTableSet(self, entries: Iterable[MeterEntryLike | None]) -> int:
        table, count = _pointer_table(r.MeterEntry, [_meter_entry(e) for e in entries])
        return int(self._functions["MeterTableSet"](table, count))

    def MeterSet(self, meter: int, entry: MeterEntryLike | None) -> None:
        record = _meter_entry(entry)
        self._functions["MeterSet"](meter, byref(record) if record is not None else None)

    def PayoutTableSet(self, configs: Iterable[r.PayoutConfig | None]) -> int:
        table, count = _pointer_table(r.PayoutConfig, configs)
        return int(self._functions["PayoutTableSet"](table, count))

    def PayoutDeviceSet(self, device: int, config: r.PayoutConfig | None) -> None:
        self._functions["PayoutDeviceSet"](device, byref(config) if config is not None else None)

    def PayoutStatus(self, device: int) -> tuple[int, r.PayoutStatusRecord]:
        record = r.PayoutStatusRecord()
        result = self._functions["PayoutStatus"](device, byref(record))
        return int(result), record

    def MemRead(self, address: int, length: int) -> tuple[int, bytes]:
        buffer = ctypes.create_string_buffer(length)
        status = self._functions["MemRead"](buffer, address, length)
        return int(status), buffer.raw

    def MemWrite(self, data: BytesLike, address: int) -> int:
        block = bytes(data)
        return int(self._functions["MemWrite"](block, address, len(block)))

    def SRAMDetect(self) -> tuple[int, int]:
        banks, size = c_int32(), c_int32()
        self._functions["SRAMDetect"](byref(banks), byref(size))
        return banks.value, size.value
