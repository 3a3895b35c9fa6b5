"""How the demo cabinet is wired (tools/vorn-demo/cabinet.h), and the demo as a QA engineer plays it."""
from __future__ import annotations

import struct

import vorn

COIN_SWITCH = 1
START_SWITCH = 2
COLLECT_SWITCH = 3
HOPPER_EXIT_SWITCH = 10

CHASE_LAMPS = range(1, 9)           # step one by one in attract mode
FLASH_LAMPS = range(9, 14)          # lamp 9 + g flashes on generator g
START_LAMP = 14
COLLECT_LAMP = 15
HOPPER_MOTOR_OUTPUT = 24

COIN_IN_METER = 0                   # board meter on output 20
COIN_OUT_METER = 1                  # board meter on output 21
HOPPER = 0                          # the board's hopper slot and the payout device
WIN_PER_PLAY = 2

CREDITS_BANK = 0                    # SRAM: {magic, credits, check} at 0x100 of bank 0
CREDITS_ADDRESS = 0x100
_CREDITS_MAGIC = 0x44524356


class Demo:
    """The demo game in interactive mode, played through the board's switches."""

    def __init__(self, board: vorn.Board, process: vorn.GameProcess) -> None:
        self.board = board
        self.process = process

    def wait_until_ready(self) -> Demo:
        """Attract mode: the game has wired the board, started the device and taken its switch latches."""
        self.process.wait_for_line("attract:")
        return self

    def credits(self) -> int | None:
        """The credits the game keeps in SRAM, or None when no valid record is there."""
        magic, credits, check = struct.unpack("<III", self.board.sram_peek(CREDITS_BANK, CREDITS_ADDRESS, 12))
        valid = magic == _CREDITS_MAGIC and check == (~credits ^ _CREDITS_MAGIC) & 0xFFFFFFFF
        return credits if valid else None

    def insert_coin(self) -> None:
        expected = (self.credits() or 0) + 1
        self._press(COIN_SWITCH, 30)
        self.board.wait_for(lambda: self.credits() == expected, what=f"{expected} credits in SRAM",
                            seen=self.credits)

    def start(self) -> str:
        self._press(START_SWITCH, 60)
        return self.process.wait_for_line("you win")

    def collect(self) -> None:
        self._press(COLLECT_SWITCH, 60)

    def _press(self, switch: int, ms: int) -> None:
        # A press counts when the game reads the switch made after reading it
        # open: wait until it is open again and the game has been round its
        # loop since (two steps of the attract chase), so presses never merge.
        self.board.pulse(switch, ms)
        self.board.wait_for_switch(switch, made=True)
        self.board.wait_for_switch(switch, made=False)
        since = self.board.output_seq()
        self.board.wait_for(lambda: len([c for c in self.board.output_history(since)
                                         if (c.old_word ^ c.new_word) & 0xFF]) >= 2,
                            what="the game to go round its loop")
