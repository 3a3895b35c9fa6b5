import pytest

import vorn
from cabinet import Demo


@pytest.fixture
def demo(board: vorn.Board, game: vorn.GameLauncher) -> Demo:
    """The demo game on the test's board, waiting for a player (coin = 1, start = 2, collect = 3)."""
    return Demo(board, game("--interactive", "--plain", "--rounds", "1")).wait_until_ready()
