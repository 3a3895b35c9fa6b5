"""The library in a process of its own, called from this one.

A process keeps the library it loaded (and its lamp thread) until it ends, so a
test that wants a fresh library, under names of its own, runs it in a child:
``LibraryProcess`` starts one with the environment given, and its methods are
the Library's, carried over a pipe. Closing it ends the child normally, so the
library detaches and removes its machine-wide names as the last user.
"""
from __future__ import annotations

import multiprocessing
import os
import traceback
from multiprocessing.connection import Connection
from types import TracebackType
from typing import Any, Callable, Mapping

from .library import Driver

_context = multiprocessing.get_context("spawn")


def _serve(connection: Connection, environment: Mapping[str, str], cwd: str | None, driver: Driver,
           path: str | None) -> None:
    os.environ.update(environment)
    if cwd:
        os.chdir(cwd)  # where the library writes its trace file
    from .library import Library
    try:
        library = Library(driver, path)
        connection.send(("ok", None))
    except Exception as error:  # tell the parent why, then leave
        connection.send(("error", error))
        return
    while True:
        try:
            message = connection.recv()
        except EOFError:
            return
        if message is None:
            return
        name, args, kwargs = message
        try:
            connection.send(("ok", getattr(library, name)(*args, **kwargs)))
        except Exception as error:
            connection.send(("error", RuntimeError(f"{name}: {error}\n{traceback.format_exc()}")))


class LibraryProcess:
    """A vorn.Library in a child process; call its methods as on a Library."""

    def __init__(self, driver: Driver, path: str | None = None, environment: Mapping[str, str] | None = None,
                 cwd: str | None = None, start_timeout: float = 30.0) -> None:
        self._connection, child_end = _context.Pipe()
        self._process = _context.Process(target=_serve, args=(child_end, dict(environment or {}), cwd, driver, path),
                                         daemon=True)
        self._process.start()
        child_end.close()
        if not self._connection.poll(start_timeout):
            self.close()
            raise TimeoutError("the library process did not start")
        self._answer()

    @property
    def pid(self) -> int | None:
        return self._process.pid

    def _answer(self) -> Any:
        kind, value = self._connection.recv()
        if kind == "error":
            raise value
        return value

    def call(self, name: str, *args: Any, **kwargs: Any) -> Any:
        self._connection.send((name, args, kwargs))
        return self._answer()

    def __getattr__(self, name: str) -> Callable[..., Any]:
        if name.startswith("_"):
            raise AttributeError(name)
        return lambda *args, **kwargs: self.call(name, *args, **kwargs)

    def close(self, timeout: float = 30.0) -> int | None:
        """Ends the child; it leaves the library as a process exit does."""
        if self._process.is_alive():
            try:
                self._connection.send(None)
            except (BrokenPipeError, OSError):
                pass
            self._process.join(timeout)
        if self._process.is_alive():
            self._process.kill()
            self._process.join()
        self._connection.close()
        return self._process.exitcode

    def __enter__(self) -> LibraryProcess:
        return self

    def __exit__(self, kind: type[BaseException] | None, error: BaseException | None,
                 trace: TracebackType | None) -> None:
        self.close()
