"""vorn: LibVorn and its simulated board from Python.

- ``Library``: the library's exported functions, records and constants.
- ``Board``: the simulated board's control interface, with waits and measures.
- ``LibraryProcess``: a Library in a child process (fresh names, own threads).
- ``GameProcess``: a program under test on a board.
- ``vorn.pytest_plugin``: the board, library and game fixtures (loaded by pytest
  through the package's entry point, or with ``-p vorn.pytest_plugin``).
"""
import importlib.metadata

from . import records
from .board import Board, Edge, Recording, Replay
from .errors import BoardError, WaitTimeout
from .game import GameLauncher, GameProcess
from .library import Driver, Library, MeterEntryLike
from .records import *  # noqa: F401,F403  the header's records and constants
from .remote import LibraryProcess
from .waiting import wait_for

__all__ = ["records", "Board", "Edge", "Recording", "Replay", "BoardError", "WaitTimeout", "GameLauncher",
           "GameProcess", "Driver", "Library", "MeterEntryLike", "LibraryProcess", "wait_for", *records.__all__]

try:
    __version__ = importlib.metadata.version(__name__)  # the project's, as the build gave it
except importlib.metadata.PackageNotFoundError:  # the package's sources, not built
    __version__ = "0+unknown"
