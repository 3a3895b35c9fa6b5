"""vorn.Board over the control interface: every call reaches the board and
reads back, refused calls raise with the status name, waits time out clearly."""
import re
from typing import Any

import pytest

import vorn
from vorn.pytest_plugin import BoardNames


@pytest.mark.parametrize("run", [1, 2])
def test_board_is_the_tests_own(board: vorn.Board, vorn_names: BoardNames, run: int) -> None:
    # One process, one test after another: each attaches to its own board.
    assert board.name == vorn_names.board_name
    assert board.sram_file.startswith(vorn_names.state_dir)
    assert board.environment()["QMXSIM_BOARD"] == vorn_names.board_name


def test_switches_set_hold_and_pulse_on_the_board_clock(board: vorn.Board) -> None:
    board.set_manual_clock()
    board.set_switch(4, True)
    assert board.switch(4)
    reported, raw = board.inputs()
    assert raw & (1 << 3) == 0, "a made switch is a 0 bit"
    board.set_switch(4, False)
    with board.hold(7):
        assert board.switch(7)
    assert not board.switch(7)
    board.pulse(2, 30)
    board.advance(ms=29)
    assert board.switch(2)
    board.advance(ms=1)
    assert not board.switch(2)
    kinds = [(c.kind, c.target, c.value) for c in board.input_history()]
    assert kinds == [(vorn.QMXSIM_INPUT_SWITCH, 4, 1), (vorn.QMXSIM_INPUT_SWITCH, 4, 0),
                     (vorn.QMXSIM_INPUT_SWITCH, 7, 1), (vorn.QMXSIM_INPUT_SWITCH, 7, 0),
                     (vorn.QMXSIM_INPUT_PULSE, 2, 30), (vorn.QMXSIM_INPUT_PULSE_END, 2, 0)]
    assert board.input_history_last_seq() == 6


def test_manual_clock_moves_only_when_advanced(board: vorn.Board) -> None:
    board.set_manual_clock()
    start = board.now_ns()
    board.advance(ms=5, ns=7)
    assert board.now_ns() - start == 5_000_007
    board.set_manual_clock(False)


def test_meters_hoppers_and_their_states(board: vorn.Board) -> None:
    board.wire_meter(3, 20, 15)
    assert (board.meter(3).output, board.meter(3).min_on_ms, board.meter(3).count) == (20, 15, 0)
    board.fit_hopper(2, motor_output=24, sensor_switch=10, coins_per_second=20, coin_ms=10, coins=5)
    state = board.hopper(2)
    assert (state.fitted, state.coins_left, state.config.motor_output, state.config.coins_per_second) == (1, 5, 24, 20)
    board.fill_hopper(2, 9)
    assert board.hopper(2).coins_left == 9
    board.empty_hopper(2)
    assert board.hopper(2).coins_left == 0
    board.jam_hopper(2)
    assert board.hopper(2).jammed
    board.jam_hopper(2, False)
    board.chatter(2, 6)
    assert board.hopper(2).chatter_ms == 6
    board.coin_at_start(2)
    assert board.hopper(2).coin_resting
    board.remove_hopper(2)
    assert not board.hopper(2).fitted


def test_sram_peek_poke_clear_geometry_and_aliases(board: vorn.Board) -> None:
    board.sram_poke(3, 0x10, b"\x01\x02\x03")
    assert board.sram_peek(3, 0x10, 3) == b"\x01\x02\x03"
    board.sram_clear([3])
    assert board.sram_peek(3, 0x10, 3) == b"\0\0\0"
    board.set_sram_geometry(2, 1)
    board.set_sram_alias(5, 1)
    geometry = board.sram_geometry()
    assert (geometry.banks, geometry.bank_mib, geometry.alias[5], geometry.alias[4]) == (2, 1, 1, -1)
    board.set_sram_alias(5, None)
    assert board.sram_geometry().alias[5] == -1


def test_faults_count_down_and_clear(board: vorn.Board) -> None:
    rule = board.add_fault(status=-77, count=3, code=vorn.CTL_PORT)
    assert board.fault_remaining(rule) == 3
    forever = board.add_fault(status=-78, count=vorn.QMXSIM_FAULT_UNTIL_CLEARED, code=vorn.CTL_SRAM)
    assert board.fault_remaining(forever) == vorn.QMXSIM_FAULT_UNTIL_CLEARED
    board.clear_faults(rule)
    assert board.fault_remaining(rule) == 0
    board.clear_faults()
    assert board.fault_remaining(forever) == 0


def test_reset_clears_the_world_but_keeps_sram(board: vorn.Board) -> None:
    board.sram_poke(0, 0, b"kept")
    board.set_switch(1, True)
    board.wire_meter(0, 20)
    board.reset()
    assert not board.switch(1)
    assert board.meter(0).output == 0
    assert board.input_history() == []
    assert board.sram_peek(0, 0, 4) == b"kept"


REFUSED = [
    ("set_switch", (33, True), "QMXSIM_E_ARGUMENT"),
    ("pulse", (0, 10), "QMXSIM_E_ARGUMENT"),
    ("output", (0,), "QMXSIM_E_ARGUMENT"),
    ("wire_meter", (32, 1), "QMXSIM_E_ARGUMENT"),
    ("fill_hopper", (4, 3), "QMXSIM_E_ARGUMENT"),       # no hopper fitted
    ("hopper", (10,), "QMXSIM_E_ARGUMENT"),
    ("set_sram_geometry", (9, 1), "QMXSIM_E_ARGUMENT"),
    ("sram_peek", (8, 0, 1), "QMXSIM_E_ARGUMENT"),
    ("add_fault", (0,), "QMXSIM_E_ARGUMENT"),           # status 0 fails nothing
    ("advance", (1,), "QMXSIM_E_NOT_MANUAL"),
]


@pytest.mark.parametrize("method, arguments, name", REFUSED, ids=[r[0] for r in REFUSED])
def test_refused_calls_raise_with_the_status_name(
        board: vorn.Board, method: str, arguments: tuple[Any, ...], name: str) -> None:
    with pytest.raises(vorn.BoardError) as raised:
        getattr(board, method)(*arguments)
    assert raised.value.name == name
    assert raised.value.status == getattr(vorn, name)
    assert name in str(raised.value) and "qmxsim_" in raised.value.call


def test_fault_table_full_raises_no_slot(board: vorn.Board) -> None:
    for _ in range(vorn.QMXSIM_FAULTS):
        board.add_fault(status=-1, count=1)
    with pytest.raises(vorn.BoardError, match="QMXSIM_E_NO_SLOT"):
        board.add_fault(status=-1, count=1)


def test_wait_for_returns_the_value_or_times_out_naming_what_and_what_was_seen(board: vorn.Board) -> None:
    assert board.wait_for(lambda: 42, timeout=1) == 42
    with pytest.raises(vorn.WaitTimeout) as raised:
        board.wait_for_output(5, on=True, timeout=0.05)
    assert re.search(r"timed out after 0.05 s waiting for output 5 to be on; last seen: off", str(raised.value))
    with pytest.raises(vorn.WaitTimeout, match="meter 2 to count 1; last seen: count 0"):
        board.wait_for_meter(2, 1, timeout=0.05)
    with pytest.raises(AssertionError, match="switch 3 to be made"):
        board.wait_for_switch(3, timeout=0.05)


def test_waits_end_when_the_board_gets_there(board: vorn.Board) -> None:
    board.set_manual_clock()
    board.pulse(6, 50)
    board.wait_for_switch(6, made=True, timeout=5)
    board.advance(ms=50)
    board.wait_for_switch(6, made=False, timeout=5)
