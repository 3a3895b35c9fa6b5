"""cmake --install puts the package into the prefix's Python path, installed
from its wheel with the project's version, where it finds the installed
library, simulated board and programs by itself."""
import importlib.metadata
import os
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

import vorn
from vorn.pytest_plugin import BoardNames

BUILD = os.environ.get("VORN_BUILD_DIR")
VERSION = os.environ.get("VORN_VERSION")
PACKAGE_DIR = "lib/python3/dist-packages"

CHECK = textwrap.dedent('''
    import importlib.metadata, os, sys
    import vorn
    from vorn import locations
    prefix = sys.argv[1]
    assert vorn.__file__.startswith(prefix), vorn.__file__
    for entry in ("library", "sim_library", "demo", "board_tool"):
        path = locations.require(entry)
        assert os.path.realpath(path).startswith(os.path.realpath(prefix)), (entry, path)
    assert locations.find("test_library") is None
    plugins = [e.value for e in importlib.metadata.entry_points(group="pytest11")]
    assert "vorn.pytest_plugin" in plugins, plugins
    distribution = importlib.metadata.distribution("vorn")
    assert vorn.__version__ == distribution.version == sys.argv[2], (vorn.__version__, distribution.version)
    recorded = {str(f) for f in distribution.files or []}
    assert {"vorn/__init__.py", "vorn/_layout.py", "vorn/py.typed"} <= recorded, "installed from the wheel"
    board = vorn.Board()
    board.power_on()
    board.set_switch(1, True)
    assert board.switch(1)
    board.power_off()
    print("ok")
''')


@pytest.mark.skipif(not BUILD or not VERSION, reason="needs the build folder and the project's version "
                    "(VORN_BUILD_DIR, VORN_VERSION), as ctest gives them")
def test_the_installed_package_imports_from_the_prefix_and_finds_its_files(
        tmp_path: Path, vorn_names: BoardNames) -> None:
    assert BUILD and VERSION
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix)], check=True, capture_output=True)
    assert (prefix / PACKAGE_DIR / "vorn" / "_layout.py").exists()
    environment = {k: v for k, v in os.environ.items() if not k.startswith("VORN_") or k == "VORN_TEST_NAME_PREFIX"}
    environment["PYTHONPATH"] = str(prefix / PACKAGE_DIR)
    result = subprocess.run([sys.executable, "-c", CHECK, str(prefix), VERSION], env=environment, cwd=tmp_path,
                            capture_output=True, text=True)
    assert result.returncode == 0 and result.stdout.strip() == "ok", result.stderr


@pytest.mark.skipif(not VERSION, reason="needs the project's version (VORN_VERSION), as ctest gives it")
def test_the_build_trees_package_is_installed_with_the_projects_version() -> None:
    assert vorn.__version__ == VERSION
    assert importlib.metadata.distribution("vorn").read_text("INSTALLER"), "installed, not copied"
