"""vorn.Library through the library fixture (a process of its own on the
test's board): the exports reach the board, and the board's answers come back."""
import pytest

import vorn
from vorn import drivers

MOTOR, SENSOR = 24, 10


@pytest.fixture
def started(library: vorn.LibraryProcess) -> vorn.LibraryProcess:
    assert library.DeviceInit() == 0
    return library


def test_device_start_opens_the_board_and_journals_its_requests(
        board: vorn.Board, started: vorn.LibraryProcess) -> None:
    state = board.device_state()
    assert state.open and state.registered and state.receiver_pid == started.pid
    codes = {entry.code for entry in board.journal()}
    assert {vorn.CTL_DEVICE, vorn.CTL_INPUT_CONFIG, vorn.CTL_PORT} <= codes
    assert board.input_port(0).debounce_ms == 5
    last = board.journal_last_seq()
    board.clear_journal()
    assert board.journal() == [] and board.journal_last_seq() == 0
    started.dio_writebyte(0, 0x01)
    entry = board.wait_for(board.journal, what="a request after the clear")[0]
    assert entry.seq == last + 1, "numbers go on after a clear"
    assert (entry.code, entry.access, entry.data) == (vorn.CTL_PORT, vorn.ACCESS_SET, 0x01)


def test_outputs_reach_the_board_and_their_edges_are_read_back(board: vorn.Board, started: vorn.LibraryProcess) -> None:
    since = board.output_seq()
    started.OutputOn(5)
    board.wait_for_output(5, on=True)
    started.OutputOff(5)
    board.wait_for_output(5, on=False)
    assert [edge.on for edge in board.output_edges(5, since)] == [True, False]
    assert board.outputs() & (1 << 4) == 0
    since = board.output_seq()
    assert started.dio_writebyte(0, 0x81) == 0, "dio port 0 is outputs 25..32"
    change = board.wait_for(lambda: board.output_history(since), what="the port write")[0]
    assert change.new_word & ~change.old_word == 0x81 << 24
    board.clear_output_history()
    assert board.output_history() == []


def test_switches_reach_the_library_through_events(board: vorn.Board, started: vorn.LibraryProcess) -> None:
    board.pulse(3, 40)
    board.wait_for_switch(3, made=True)
    board.flush_events()
    assert started.ReadSwitch(3 | vorn.READ_LATCHED) == 1
    board.wait_for_switch(3, made=False)
    board.flush_events()
    assert started.SwitchCloses(2) >= 1


def test_meter_units_step_the_wired_board_meter_exactly(board: vorn.Board, started: vorn.LibraryProcess) -> None:
    board.wire_meter(4, 20)
    started.MeterSet(4, (20, 1))
    started.MeterAdd(4, 3)
    assert board.wait_for_meter(4, 3).count == 3


@pytest.mark.parametrize("coins, wanted, result", [(10, 4, vorn.RESULT_DONE), (2, 4, vorn.RESULT_EMPTY)])
def test_payout_ends_as_the_hopper_allows(
        board: vorn.Board, started: vorn.LibraryProcess, coins: int, wanted: int, result: int) -> None:
    # The worker polls the sensor: coins rest long enough that a loaded machine cannot hide one.
    board.fit_hopper(0, MOTOR, SENSOR, coins_per_second=5, coin_ms=120, coins=coins)
    config = vorn.PayoutConfig(motorOutput=MOTOR, exitSwitch=SENSOR, cycleTime=30000, restartDelay=100,
                               emptyTimeout=600, minLevelTime=3, maxMadeTime=1000, pauseTime=100)
    started.PayoutDeviceSet(0, config)
    started.Payout(0, wanted)
    record = board.wait_for_payout_end(started, 0)
    assert (record.paid, record.result) == (min(coins, wanted), result)
    assert board.hopper(0).coins_out == min(coins, wanted)
    assert not board.output(MOTOR)


def test_sram_through_the_library_is_the_boards(board: vorn.Board, started: vorn.LibraryProcess) -> None:
    started.MemBlockSet(1 << 2)
    assert started.MemWrite(b"\xa5\x5a", 0x40) == 0
    assert board.sram_peek(2, 0x40, 2) == b"\xa5\x5a"
    board.sram_poke(2, 0x50, b"xyz")
    assert started.MemRead(0x50, 3) == (0, b"xyz")
    assert started.SRAMDetect() == (8, 4096)


def test_exports_answer_as_the_header_says(started: vorn.LibraryProcess) -> None:
    assert started.lamp_flashing(64, 0, 0, 0) == 1
    assert started.lamp_flashing(0, 3, 0, 0) == 2
    assert started.PayoutInProgress(0) == 0
    assert started.MeterTableSet([(20, 1), None, (21, 2)]) >= 0
    assert started.PayoutTableSet([None]) >= 0


def test_a_library_call_that_is_not_an_export_is_refused(started: vorn.LibraryProcess) -> None:
    with pytest.raises(RuntimeError, match="NoSuchCall"):
        started.NoSuchCall()


def test_the_driver_is_chosen_explicitly() -> None:
    with pytest.raises(ValueError, match="choose the driver"):
        vorn.Library(None)  # type: ignore[arg-type]  # what an untyped caller may pass
    drivers.load_sim()  # the board fixture's tests load it in this process
    with pytest.raises(RuntimeError, match="simulated board is loaded"):
        vorn.Library("real")
