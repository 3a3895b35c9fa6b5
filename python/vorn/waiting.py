"""Waiting for a condition with a timeout, polling it, never for a fixed time."""
from __future__ import annotations

import time
from typing import Callable, Optional, TypeVar

from .errors import WaitTimeout

DEFAULT_TIMEOUT_S = 10.0
_POLL_S = 0.002

_T = TypeVar("_T")


def wait_for(condition: Callable[[], Optional[_T]], timeout: float = DEFAULT_TIMEOUT_S, what: str | None = None,
             seen: Callable[[], object] | None = None) -> _T:
    """Calls ``condition()`` until it returns a true value, and returns that value.

    Raises WaitTimeout after ``timeout`` seconds, naming ``what`` was awaited and,
    when ``seen`` is given, ``seen()`` of the last look (for example the level last read).
    """
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            message = f"timed out after {timeout:g} s waiting for {what or getattr(condition, '__name__', 'condition')}"
            if seen is not None:
                message += f"; last seen: {seen()}"
            raise WaitTimeout(message)
        time.sleep(_POLL_S)
