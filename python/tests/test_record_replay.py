"""vorn-board record and replay: a session's input side, played back on the
board clock, brings a new run to the same end."""
import json
from pathlib import Path
from typing import Any

import pytest

import vorn

COIN_IN_METER, COIN_OUT_METER, HOPPER = 0, 1, 0


def read_lines(path: Path) -> list[dict[str, Any]]:
    return [json.loads(line) for line in path.read_text().splitlines()]


def test_a_recording_holds_the_inputs_and_the_journal_as_json_lines(
        board: vorn.Board, library: vorn.LibraryProcess, tmp_path: Path) -> None:
    path = tmp_path / "session.jsonl"
    with board.record(path):
        board.pulse(1, 30)
        library.DeviceInit()
        board.fit_hopper(0, 24, 10, coins=3)
        board.fill_hopper(0, 7)
        board.jam_hopper(0)
        board.wait_for_switch(1, made=False)
        board.wait_for(lambda: any(c.kind == vorn.QMXSIM_INPUT_PULSE_END for c in board.input_history()))
    lines = read_lines(path)
    assert lines[0]["type"] == "session" and lines[0]["format"] == 1 and lines[0]["board"] == board.name
    assert lines[-1]["type"] == "end"
    inputs = [(line["kind"], line["target"], line["value"], line.get("fault")) for line in lines
              if line["type"] == "input"]
    assert inputs == [("pulse", 1, 30, None), ("hopper_fill", 0, 7, None), ("hopper_fault", 0, 1, "jam"),
                      ("pulse_end", 1, 0, None)]
    journal = [line for line in lines if line["type"] == "journal"]
    assert journal and journal[0]["code"] == vorn.CTL_DEVICE, "the device start's requests"
    assert len(journal) == lines[-1]["journal_entries"]
    times = [line["t_ns"] for line in lines[1:-1]]
    assert times == sorted(times), "one timeline"


def test_replay_now_plays_the_inputs_at_their_recorded_distances(board: vorn.Board, tmp_path: Path) -> None:
    path = tmp_path / "presses.jsonl"
    board.set_manual_clock()
    with board.record(path):
        for n, ms in [(1, 30), (2, 60), (1, 30)]:
            board.pulse(n, ms)
            board.advance(ms=100)
        board.set_switch(5, True)
        board.wait_for(lambda: len(board.input_history()) == 7)
    recorded = board.input_history()
    board.reset()
    board.set_manual_clock()  # the replay moves a manual clock from one input to the next
    start = board.now_ns()
    player = board.replay(path, wait_for_program=False)
    assert "4 input changes played" in player.wait(), "pulse ends come from the board"
    replayed = board.input_history()
    assert [(c.kind, c.target, c.value) for c in replayed] == [(c.kind, c.target, c.value) for c in recorded]
    assert ([c.time_ns - start for c in replayed] == [c.time_ns - recorded[0].time_ns for c in recorded]), \
        "on a manual clock the replay is exact"


def test_a_replayed_demo_round_reaches_the_same_meters_and_coins_out(
        board: vorn.Board, game: vorn.GameLauncher, tmp_path: Path) -> None:
    path = tmp_path / "round.jsonl"
    with board.record(path):
        played = game("--plain", "--rounds", "1")  # the demo's own scripted player presses the switches
        assert played.wait(timeout=60) == 0, played.output
    seen = (board.meter(COIN_IN_METER).count, board.meter(COIN_OUT_METER).count, board.hopper(HOPPER).coins_out)
    assert seen == (3, 4, 4)
    board.reset()
    player = board.replay(path)
    replayed = game("--plain", "--rounds", "1", "--interactive")  # no player but the replay
    assert replayed.wait(timeout=60) == 0, replayed.output
    assert "5 input changes played" in player.wait()
    assert (board.meter(COIN_IN_METER).count, board.meter(COIN_OUT_METER).count,
            board.hopper(HOPPER).coins_out) == seen
    assert "coins in 3, paid 4: meters and hopper agree" in replayed.output


def test_replay_refuses_a_file_that_is_no_recording(board: vorn.Board, tmp_path: Path) -> None:
    path = tmp_path / "other.jsonl"
    path.write_text('{"type": "something"}\n')
    with pytest.raises(RuntimeError, match="no recording"):
        board.replay(path)
