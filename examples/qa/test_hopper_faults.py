"""A collect from a hopper that runs empty, and from one that jams."""
import vorn
from cabinet import COIN_OUT_METER, HOPPER, Demo


def play_to_four_credits(demo: Demo) -> None:
    for _ in range(3):
        demo.insert_coin()
    demo.start()
    assert demo.credits() == 4


def test_an_empty_hopper_pays_what_it_has_and_keeps_the_rest_owed(board: vorn.Board, demo: Demo) -> None:
    play_to_four_credits(demo)
    board.fill_hopper(HOPPER, 2)
    demo.collect()
    demo.process.wait_for_line("the hopper is empty; 2 still owed")
    assert demo.process.wait(timeout=60) == 1, "a round that could not pay in full is not as scripted"
    assert board.hopper(HOPPER).coins_out == 2
    assert board.meter(COIN_OUT_METER).count == 2
    assert demo.credits() == 2


def test_a_jammed_hopper_pays_nothing_and_is_reported(board: vorn.Board, demo: Demo) -> None:
    play_to_four_credits(demo)
    board.jam_hopper(HOPPER)
    demo.collect()
    demo.process.wait_for_line("the hopper jammed or its coin sensor failed; 4 still owed")
    assert demo.process.wait(timeout=60) == 1
    assert board.hopper(HOPPER).coins_out == 0
    assert board.meter(COIN_OUT_METER).count == 0
    assert demo.credits() == 4
