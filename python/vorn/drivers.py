"""The driver library a process uses: the simulated board's, loaded once.

The library finds its driver by the name libQMXLIB.so. Loading the simulated
board's library first, with its symbols global, makes that name resolve to it;
loading nothing leaves the system's search to find the real driver.
"""
from __future__ import annotations

import ctypes
import threading

from . import locations

_lock = threading.Lock()
_sim: ctypes.CDLL | None = None


def load_sim(path: str | None = None) -> ctypes.CDLL:
    """The simulated board's library of this process (loaded at the first call)."""
    global _sim
    with _lock:
        if _sim is None:
            _sim = ctypes.CDLL(path or locations.require("sim_library"), mode=ctypes.RTLD_GLOBAL)
        elif path and _sim._name != path:
            raise RuntimeError(f"this process already uses the simulated board {_sim._name}, not {path}")
        return _sim


def sim_loaded() -> bool:
    return _sim is not None
