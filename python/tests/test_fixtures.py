"""The fixtures keep tests apart: two tests run at once in two processes each
get a board, a library and names of their own, and leave nothing behind."""
import json
import os
import subprocess
import sys
import textwrap
from pathlib import Path

INNER = textwrap.dedent('''
    import json, os, pathlib
    import vorn

    SHARED = pathlib.Path(os.environ["ISOLATION_DIR"])

    def test_side(board, library, vorn_names):
        me = int(os.environ["ISOLATION_SIDE"])
        (SHARED / f"{me}.json").write_text(json.dumps(
            {"prefix": vorn_names.prefix, "board": board.name, "state_dir": vorn_names.state_dir}))
        assert library.DeviceInit() == 0
        library.OutputOn(me)
        board.set_switch(me, True)
        board.sram_poke(0, 0, bytes([me]))
        other = 3 - me
        # Both tests live at once: each checks once the other has set up, and
        # ends once the other has checked.
        (SHARED / f"{me}.ready").touch()
        board.wait_for(lambda: (SHARED / f"{other}.ready").exists(), timeout=60, what="the other test")
        board.wait_for_switch(me)
        assert board.outputs() == 1 << (me - 1), "only this test's output"
        assert not board.switch(other)
        assert board.sram_peek(0, 0, 1) == bytes([me])
        (SHARED / f"{me}.checked").touch()
        board.wait_for(lambda: (SHARED / f"{other}.checked").exists(), timeout=60, what="the other test")
''')


def test_two_tests_at_once_meet_nothing_of_each_other_and_leave_nothing(tmp_path: Path) -> None:
    (tmp_path / "test_inner.py").write_text(INNER)
    environment = dict(os.environ, ISOLATION_DIR=str(tmp_path), PYTHONDONTWRITEBYTECODE="1")
    sides = [subprocess.Popen([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "test_inner.py"],
                              cwd=tmp_path, env=dict(environment, ISOLATION_SIDE=str(side)),
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True) for side in (1, 2)]
    outputs = [side.communicate(timeout=120)[0] for side in sides]
    for side, output in zip(sides, outputs):
        assert side.returncode == 0, output
    names = [json.loads((tmp_path / f"{side}.json").read_text()) for side in (1, 2)]
    assert names[0]["prefix"] != names[1]["prefix"] and names[0]["board"] != names[1]["board"]
    left = [entry for entry in os.listdir("/dev/shm")
            if any(entry.startswith(n["prefix"]) or n["board"] in entry for n in names)]
    assert left == [], "machine-wide objects left behind"
    assert not any(os.path.exists(n["state_dir"]) for n in names), "state folders left behind"


def test_names_remove_what_a_killed_process_left_under_them() -> None:
    from vorn.pytest_plugin import BoardNames
    names = BoardNames()
    left = [f"/dev/shm/vorn-sim.{names.board_name}.{os.geteuid()}",
            f"/dev/shm/{names.prefix}VORN_presence.{os.geteuid()}"]
    for path in left:
        with open(path, "x"):
            pass
    names.remove()
    assert [path for path in left if os.path.exists(path)] == []
    assert not os.path.exists(names.state_dir)
