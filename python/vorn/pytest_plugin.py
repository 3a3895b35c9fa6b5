"""pytest fixtures for tests on the simulated board.

- ``board``: a vorn.Board of the test's own (its own board name, state folder
  and machine-wide name prefix), powered off and removed after the test.
- ``library``: the library in a process of its own on that board, under the
  test's name prefix (the test build of the library reads it; see remote.py).
- ``game``: starts a program under test on that board: ``game("--plain")`` runs
  the demo (or the program of --vorn-game), ``game(..., program=PATH)`` another;
  every program started is stopped after the test.

Tests run in parallel (pytest -n, ctest -j) without meeting: every name a test
uses carries its process id and a counter, and nothing is left behind.
"""
from __future__ import annotations

import itertools
import os
import shutil
import tempfile
from typing import Iterator

import pytest

from . import locations
from .board import Board
from .game import GameLauncher
from .remote import LibraryProcess

_counter = itertools.count()
_SHM = "/dev/shm"


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("vorn", "LibVorn's simulated board")
    group.addoption("--vorn-game", default=None, help="program the game fixture starts (default: the demo)")
    group.addoption("--vorn-library", default=None,
                    help="library the library fixture loads (default: the test build, else libvorn.so)")


def pytest_configure(config: pytest.Config) -> None:
    config.addinivalue_line("markers", "timing: measures real time; tolerances hold on a loaded machine")


class BoardNames:
    """The names of one test: machine-wide prefix, board name, state folder."""

    prefix: str
    board_name: str
    state_dir: str

    def __init__(self) -> None:
        self.prefix = f"vt{os.getpid()}_{next(_counter)}_"
        self.board_name = self.prefix + "board"
        self.state_dir = tempfile.mkdtemp(prefix=f"vorn-test-{self.prefix}")

    @property
    def environment(self) -> dict[str, str]:
        """What puts a process on this test's board and names."""
        return {"QMXSIM_BOARD": self.board_name, "QMXSIM_STATE_DIR": self.state_dir,
                "VORN_TEST_NAME_PREFIX": self.prefix}

    def remove(self) -> None:
        """Removes the state folder and whatever machine-wide objects a killed process left."""
        shutil.rmtree(self.state_dir, ignore_errors=True)
        if os.path.isdir(_SHM):
            for entry in os.listdir(_SHM):
                if entry.startswith(self.prefix) or entry == f"vorn-sim.{self.board_name}.{os.geteuid()}":
                    try:
                        os.unlink(os.path.join(_SHM, entry))
                    except FileNotFoundError:
                        pass


@pytest.fixture
def vorn_names(monkeypatch: pytest.MonkeyPatch) -> Iterator[BoardNames]:
    names = BoardNames()
    for variable, value in names.environment.items():
        monkeypatch.setenv(variable, value)
    monkeypatch.delenv("QMXSIM_SRAM_FILE", raising=False)
    yield names
    names.remove()


@pytest.fixture
def board(vorn_names: BoardNames) -> Iterator[Board]:
    board = Board()
    board.power_on()
    yield board
    board.power_off()


@pytest.fixture
def library(board: Board, vorn_names: BoardNames, request: pytest.FixtureRequest) -> Iterator[LibraryProcess]:
    path = (request.config.getoption("--vorn-library") or locations.find("test_library")
            or locations.require("library"))
    process = LibraryProcess("sim", path, vorn_names.environment, cwd=vorn_names.state_dir)
    yield process
    process.close()


@pytest.fixture
def game(board: Board, vorn_names: BoardNames, request: pytest.FixtureRequest) -> Iterator[GameLauncher]:
    launcher = GameLauncher(vorn_names.environment, program=request.config.getoption("--vorn-game"),
                            cwd=vorn_names.state_dir)
    yield launcher
    launcher.stop_all()
