"""Credits live in battery-backed SRAM: they survive the game being stopped and started again."""
import vorn
from cabinet import Demo


def test_credits_survive_a_restart_through_sram(board: vorn.Board, game: vorn.GameLauncher, demo: Demo) -> None:
    for _ in range(3):
        demo.insert_coin()
    demo.process.stop()
    assert demo.credits() == 3, "the record stays in SRAM while no game runs"
    again = game("--interactive", "--plain", "--rounds", "1")
    again.wait_for_line("restored 3 credits from SRAM")
    again.wait_for_line("attract:")
    assert demo.credits() == 3
