"""A whole session: three coins, a play and a collect, checked on the meters and the hopper."""
import vorn
from cabinet import COIN_IN_METER, COIN_OUT_METER, HOPPER, WIN_PER_PLAY, Demo


def test_three_coins_a_play_and_a_collect_pay_out_what_the_meters_count(board: vorn.Board, demo: Demo) -> None:
    for _ in range(3):
        demo.insert_coin()
    assert demo.credits() == 3
    demo.start()
    assert demo.credits() == 3 - 1 + WIN_PER_PLAY
    demo.collect()
    demo.process.wait_for_line("paid 4 coins, thank you")
    assert demo.process.wait(timeout=60) == 0, demo.process.output
    assert board.meter(COIN_IN_METER).count == 3
    assert board.meter(COIN_OUT_METER).count == 4
    assert board.hopper(HOPPER).coins_out == 4
    assert demo.credits() == 0
