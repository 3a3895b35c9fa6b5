"""The attract lamps flash at the generators' nominal rates (measured in real time)."""
import pytest

import vorn
from cabinet import FLASH_LAMPS

pytestmark = pytest.mark.timing

# A lamp thread's sleep may last longer than asked, never shorter: generous above.
TOLERANCE = (0.95, 1.5)


def test_each_flash_lamp_flashes_at_its_generators_nominal_period(board, demo):
    periods = board.measure_flash_periods(FLASH_LAMPS, rises=6)
    for generator, lamp in enumerate(FLASH_LAMPS):
        nominal = vorn.FLASH_NOMINAL_PERIOD_MS[generator]
        print(f"lamp {lamp} (generator {generator}): {periods[lamp]:.1f} ms, nominal {nominal} ms")
        assert TOLERANCE[0] * nominal < periods[lamp] < TOLERANCE[1] * nominal, f"lamp {lamp}"
