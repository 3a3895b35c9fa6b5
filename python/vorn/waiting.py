"""Waiting for a condition with a timeout, polling it, never for a fixed time."""
import time

from .errors import WaitTimeout

DEFAULT_TIMEOUT_S = 10.0
_POLL_S = 0.002


def wait_for(condition, timeout=DEFAULT_TIMEOUT_S, what=None, seen=None):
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
