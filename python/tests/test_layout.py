"""The package's records and constants against the C headers: a probe compiled
from the ctypes definitions prints every field's offset, every record's size
and every constant's value as the C compiler sees them."""
import ctypes
import os
import subprocess

import pytest

import vorn
from vorn import locations, records

HEADERS = ["libvorn.h", "qmxsim.h", "driver_records.h"]
# What the probe printed ("Record size", "Record.field", "CONSTANT": value), and the constants asked.
CView = tuple[dict[str, str], dict[str, int]]


def include_dirs() -> list[str]:
    return [d for d in locations.build_value("INCLUDE_DIRS", []) if os.path.isdir(d)]


def available_headers() -> list[str]:
    return [h for h in HEADERS if any(os.path.exists(os.path.join(d, h)) for d in include_dirs())]


def constants(headers: list[str]) -> dict[str, int]:
    """The package's constants that the headers found define."""
    prefixes = ["QMXSIM_", "OPT_", "RESULT_"]
    if "driver_records.h" in headers:
        prefixes += ["CTL_", "ACCESS_", "DEVICE_OP_"]
    return {name: getattr(records, name) for name in records.__all__
            if any(name.startswith(p) for p in prefixes) and isinstance(getattr(records, name), int)}


def probe_source(headers: list[str], values: dict[str, int]) -> str:
    lines = ["#include <stddef.h>", "#include <stdio.h>"] + [f'#include "{h}"' for h in headers]
    lines.append("int main(void) {")
    for record in records.RECORDS:
        lines.append(f'    printf("{record.c_name} size %zu\\n", sizeof({record.c_name}));')
        for field, *_ in record._fields_:
            lines.append(f'    printf("{record.c_name}.{field} %zu\\n", offsetof({record.c_name}, {field}));')
    for name in values:
        lines.append(f'    printf("{name} %lld\\n", (long long)({name}));')
    lines.append("    return 0;\n}")
    return "\n".join(lines) + "\n"


@pytest.fixture(scope="module")
def c_view(tmp_path_factory: pytest.TempPathFactory) -> CView:
    headers = available_headers()
    if "libvorn.h" not in headers or "qmxsim.h" not in headers:
        pytest.skip("the C headers are not where the build said")
    values = constants(headers)
    folder = tmp_path_factory.mktemp("layout")
    source, program = folder / "probe.c", folder / "probe"
    source.write_text(probe_source(headers, values))
    compiler = locations.build_value("C_COMPILER", "cc")
    flags = [f"-I{d}" for d in include_dirs()]
    subprocess.run([compiler, "-std=c11", "-Wall", "-Werror", *flags, str(source), "-o", str(program)],
                   check=True, capture_output=True, text=True)
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    return dict(line.rsplit(" ", 1) for line in output.splitlines()), values


@pytest.mark.parametrize("record", records.RECORDS, ids=[r.c_name for r in records.RECORDS])
def test_each_record_has_the_c_size_and_offsets(c_view: CView, record: type[records.Record]) -> None:
    view, _ = c_view
    assert ctypes.sizeof(record) == int(view[f"{record.c_name} size"])
    for field, *_ in record._fields_:
        assert getattr(record, field).offset == int(view[f"{record.c_name}.{field}"]), field


def test_every_constant_has_the_c_value(c_view: CView) -> None:
    view, values = c_view
    assert len(values) > 40
    wrong = {name: (value, int(view[name])) for name, value in values.items() if int(view[name]) != value}
    assert not wrong, "python value, C value"


def test_status_names_are_the_headers_names(c_view: CView) -> None:
    view, _ = c_view
    for status, name in records.STATUS_NAMES.items():
        assert int(view[name]) == status


def test_the_package_exports_the_records_and_constants() -> None:
    assert vorn.PayoutConfig is records.PayoutConfig
    assert vorn.RESULT_EMPTY == -1
    assert not hasattr(vorn, "c_uint32"), "ctypes' names stay in ctypes"


def test_the_records_module_exports_every_record_and_constant() -> None:
    public = {name for name, value in vars(records).items() if not name.startswith("_")
              and (name.isupper() or (isinstance(value, type) and issubclass(value, records.Record)))}
    assert sorted(records.__all__) == sorted(public), "a constant left out is neither exported nor checked"
