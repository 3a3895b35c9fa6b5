"""The library in a process of its own, called from this one.

A process keeps the library it loaded (and its lamp thread) until it ends, so a
test that wants a fresh library, under names of its own, runs it in a child:
``LibraryProcess`` starts one with the environment given, and its methods are
the Library's, carried over a pipe. Closing it ends the child normally, so the
library detaches and removes its machine-wide names as the last user.
"""
import multiprocessing
import os
import traceback

_context = multiprocessing.get_context("spawn")


def _serve(connection, environment, cwd, driver, path):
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

    def __init__(self, driver, path=None, environment=None, cwd=None, start_timeout=30.0):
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
    def pid(self):
        return self._process.pid

    def _answer(self):
        kind, value = self._connection.recv()
        if kind == "error":
            raise value
        return value

    def call(self, name, *args, **kwargs):
        self._connection.send((name, args, kwargs))
        return self._answer()

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        return lambda *args, **kwargs: self.call(name, *args, **kwargs)

    def close(self, timeout=30.0):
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

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
