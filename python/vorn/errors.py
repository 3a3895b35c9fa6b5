"""Exceptions of the package."""
from __future__ import annotations

from .records import STATUS_NAMES


def status_name(status: int) -> str:
    return STATUS_NAMES.get(status, f"status {status}")


class BoardError(Exception):
    """A qmxsim_* call answered a negative status.

    ``status`` is the number, ``name`` its QMXSIM_E_* name, ``call`` the call."""

    call: str
    status: int
    name: str
    text: str

    def __init__(self, call: str, status: int, text: str = "") -> None:
        self.call = call
        self.status = status
        self.name = status_name(status)
        self.text = text
        super().__init__(f"{call}: {self.name}" + (f" ({text})" if text else ""))


class WaitTimeout(AssertionError):
    """A wait_for ran out: an assertion failure in a test, naming what was awaited and what was seen."""
