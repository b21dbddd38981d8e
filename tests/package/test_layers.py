"""The old import paths of the re-layered package still give the same objects, Sky is
an Ephemeris whose methods are the feature functions, and `import orrim` loads only what
a chart needs."""

import importlib
import subprocess
import sys

import pytest

# (old module, name, new home) for the names the flat layout offered.
MOVED = [
    ("orrim.sky", "BODIES", "orrim.names"), ("orrim.sky", "BODY_NAMES", "orrim.names"),
    ("orrim.sky", "POINT_NAMES", "orrim.names"), ("orrim.sky", "NAIF_IDS", "orrim.names"),
    ("orrim.sky", "HOUSE_SYSTEMS", "orrim.names"), ("orrim.sky", "LUNAR_POINT_NAMES", "orrim.names"),
    ("orrim.sky", "house_system_letter", "orrim.names"), ("orrim.sky", "NAIF_NAMES", "orrim.names"),
    ("orrim.sky", "check_site", "orrim.ephemeris"), ("orrim.sky", "Segment", "orrim.ephemeris"),
    ("orrim.sky", "AU_KM", "orrim.ephemeris"), ("orrim.sky", "RATE_STEP_DAYS", "orrim.ephemeris"),
    ("orrim.chart", "zodiac_text", "orrim.names"), ("orrim.chart", "SIGNS", "orrim.names"),
    ("orrim.chart", "slot_builder", "orrim._native"),
    ("orrim.almanac", "BODY_CODES", "orrim._search"), ("orrim.almanac", "EARTH", "orrim._search"),
    ("orrim.almanac", "Body", "orrim._search"), ("orrim.almanac", "delta_t_rows", "orrim._search"),
    ("orrim.time", "Time", "orrim.time._time"), ("orrim.time", "delta_t", "orrim.time._model"),
    ("orrim.time", "delta_t_table", "orrim.time._model"),
    ("orrim.time", "use_time_data", "orrim.time._model"),
    ("orrim.time", "load_iers_finals", "orrim.time._tables"),
    ("orrim.time", "LeapSeconds", "orrim.time._tables"),
    ("orrim.time", "_civil_from_days", "orrim.time._civil"),
]


@pytest.mark.parametrize("old, name, new", MOVED)
def test_old_paths_give_the_same_objects(old, name, new):
    assert getattr(importlib.import_module(old), name) is getattr(importlib.import_module(new), name)


def test_sky_is_the_facade_of_an_ephemeris():
    import orrim
    from orrim import geometry
    from orrim.ephemeris import Ephemeris

    assert issubclass(orrim.Sky, Ephemeris)
    assert orrim.Sky.states is geometry.states
    assert repr(Ephemeris()).startswith("Ephemeris(kernel=")


def test_import_orrim_loads_only_what_a_chart_needs():
    code = ("import sys, orrim\n"
            "s = orrim.Sky(); s.chart(orrim.Time.utc(1990, 5, 17, 12), 45.0, 9.0)\n"
            "print(' '.join(sorted(m for m in sys.modules if m.startswith('orrim.')"
            " or m in ('json', 'pandas', 'importlib.resources'))))")
    loaded = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True,
                            text=True).stdout.split()
    for feature in ("almanac", "events", "eclipses", "stars", "returns", "astro", "aspects",
                    "report", "svg", "scale", "cli", "_search"):
        assert f"orrim.{feature}" not in loaded
    assert "json" not in loaded and "pandas" not in loaded
    assert "importlib.resources" not in loaded
