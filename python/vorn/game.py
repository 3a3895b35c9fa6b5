"""A program under test (the demo game, or any other) started on a board."""
from __future__ import annotations

import os
import signal
import subprocess
import threading
from typing import Iterable, Mapping

from . import locations
from .waiting import DEFAULT_TIMEOUT_S, wait_for


class GameProcess:
    """A running program; what it prints is kept, line by line, for wait_for_line."""

    command: list[str]
    process: subprocess.Popen[str]

    def __init__(self, program: str | os.PathLike[str], arguments: Iterable[object] = (),
                 environment: Mapping[str, str] | None = None, cwd: str | os.PathLike[str] | None = None) -> None:
        self.command = [str(program), *map(str, arguments)]
        self.process = subprocess.Popen(self.command, env=dict(os.environ, **(environment or {})), cwd=cwd,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self._lines: list[str] = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self) -> None:
        assert self.process.stdout is not None
        for line in self.process.stdout:
            with self._lock:
                self._lines.append(line.rstrip("\n"))

    @property
    def lines(self) -> list[str]:
        with self._lock:
            return list(self._lines)

    @property
    def output(self) -> str:
        return "\n".join(self.lines)

    def wait_for_line(self, text: str, timeout: float = DEFAULT_TIMEOUT_S) -> str:
        """Waits until a line containing ``text`` was printed; returns that line."""
        def find() -> str | None:
            if self.process.poll() is not None:
                self._reader.join(1)
            return next((line for line in self.lines if text in line), None)
        return wait_for(find, timeout, f"{self.command[0]} to print {text!r}",
                        lambda: f"exit code {self.process.poll()}, output:\n{self.output}")

    def wait(self, timeout: float = DEFAULT_TIMEOUT_S) -> int:
        """Waits for the program to end; returns its exit code."""
        code = self.process.wait(timeout)
        self._reader.join(timeout)
        return code

    def stop(self, timeout: float = DEFAULT_TIMEOUT_S) -> int:
        """Ends the program (SIGTERM, then SIGKILL); returns its exit code."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
        return self.wait(timeout)


class GameLauncher:
    """Starts programs on one board with its environment, and stops them all at the end."""

    def __init__(self, environment: Mapping[str, str], program: str | os.PathLike[str] | None = None,
                 cwd: str | os.PathLike[str] | None = None) -> None:
        self.environment = dict(environment)
        self.program = program
        self.cwd = cwd
        self.started: list[GameProcess] = []

    def __call__(self, *arguments: object, program: str | os.PathLike[str] | None = None) -> GameProcess:
        program = program or self.program or locations.require("demo")
        game = GameProcess(program, arguments, self.environment, self.cwd)
        self.started.append(game)
        return game

    def stop_all(self) -> None:
        for game in self.started:
            game.stop()
