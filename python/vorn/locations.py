"""Where the library, the simulated board and the programs are.

The build writes ``vorn/_layout.py`` next to this file: absolute paths in the
build tree, paths relative to the prefix once installed. Environment variables
override each entry: VORN_LIBRARY, VORN_TEST_LIBRARY, VORN_SIM_LIBRARY,
VORN_DEMO, VORN_BOARD_TOOL.
"""
from __future__ import annotations

import importlib
import os
from types import ModuleType
from typing import Any


def _build_layout() -> ModuleType | None:
    try:
        return importlib.import_module(f"{__package__}._layout")
    except ImportError:  # the package's sources, not yet built
        return None


_layout = _build_layout()

_ENTRIES = {
    "library": "VORN_LIBRARY",            # the production library, libvorn.so
    "test_library": "VORN_TEST_LIBRARY",  # the test build: names under VORN_TEST_NAME_PREFIX
    "sim_library": "VORN_SIM_LIBRARY",    # the simulated board, libQMXLIB.so
    "demo": "VORN_DEMO",                  # the demo game (the test build's where there is one)
    "board_tool": "VORN_BOARD_TOOL",      # vorn-board
}


def find(entry: str) -> str | None:
    """The path of an entry, or None when neither the build nor the environment names one."""
    variable = _ENTRIES[entry]
    if os.environ.get(variable):
        return os.environ[variable]
    path = getattr(_layout, entry.upper(), None) if _layout else None
    return str(path) if path else None


def require(entry: str) -> str:
    path = find(entry)
    if not path or not os.path.exists(path):
        raise FileNotFoundError(
            f"no {entry.replace('_', ' ')} found (looked at {path or 'nothing'}); "
            f"build the project or set {_ENTRIES[entry]}")
    return path


def build_value(name: str, default: Any = None) -> Any:
    """A fact of the build other than a path (compiler, include folders)."""
    return getattr(_layout, name, default) if _layout else default
