"""The attract lamps flash at the generators' nominal rates (measured in real time)."""
import pytest

import vorn
from cabinet import FLASH_LAMPS, Demo

pytestmark = pytest.mark.timing

# The lamp thread's sleeps may last longer than asked, never shorter, and much
# longer on a busy machine: generous above. All generators count the same
# ticks, so their periods keep the nominal proportions even when ticks stretch.
TOLERANCE = (0.95, 2.0)
PROPORTION_TOLERANCE = 0.3


def test_each_flash_lamp_flashes_at_its_generators_nominal_period(board: vorn.Board, demo: Demo) -> None:
    periods = board.measure_flash_periods(FLASH_LAMPS, rises=6)
    slowest = FLASH_LAMPS[-1]
    for generator, lamp in enumerate(FLASH_LAMPS):
        nominal = vorn.FLASH_NOMINAL_PERIOD_MS[generator]
        print(f"lamp {lamp} (generator {generator}): {periods[lamp]:.1f} ms, nominal {nominal} ms")
        assert TOLERANCE[0] * nominal < periods[lamp] < TOLERANCE[1] * nominal, f"lamp {lamp}"
        proportion = (periods[lamp] / periods[slowest]) / (nominal / vorn.FLASH_NOMINAL_PERIOD_MS[4])
        assert abs(proportion - 1) < PROPORTION_TOLERANCE, f"lamp {lamp} against lamp {slowest}"
