"""Host surface of the houses subsystem: names in registration order and docstrings."""

import pytest

ORDER = [
    "mc_from_armc",
    "asc_from_armc",
    "vertex_from_armc",
    "east_point_from_armc",
    "reduce_local_angles",
    "calculate_houses_cusps",
    "NativeSpeculumPoint",
    "campanus_regio_sin_zenith_distance",
    "regiomontanus_pole_height",
    "topocentric_pole_height",
    "under_pole_w",
    "under_pole_arc_native",
    "regiomontanus_under_pole_arc",
    "topocentric_under_pole_arc",
    "compute_under_pole_pair_arcs",
    "compute_under_pole_arcs_matrix",
    "placidian_required_ha",
    "placidian_mundane_arc",
    "compute_placidian_pair_arcs",
    "compute_placidian_arcs_matrix",
]

DOCS = {
    "campanus_regio_sin_zenith_distance":
        "Branch-independent sine of zenith distance for Campanus/Regiomontanus.",
    "regiomontanus_pole_height": "Pole height in degrees under the Regiomontanus circle of position.",
    "topocentric_pole_height":
        "Pole height in degrees under the Topocentric proportional semi-arc law.",
    "under_pole_w": "Oblique ascension/descension under pole height in degrees [0, 360).",
    "under_pole_arc_native": "Direct arc under pole in degrees [0, 360).",
    "regiomontanus_under_pole_arc": "Regiomontanus under-pole direct arc in degrees [0, 360).",
    "topocentric_under_pole_arc": "Topocentric under-pole direct arc in degrees [0, 360).",
    "compute_under_pole_pair_arcs":
        "Compute traditional (direct, converse) primary direction under-pole arcs for a single pair.",
    "compute_under_pole_arcs_matrix":
        "Compute NxN matrix of (direct, converse) primary direction under-pole arcs with GIL released.",
    "placidian_required_ha": "Required hour angle for temporal fraction under Placidian semi-arcs.",
    "placidian_mundane_arc": "Direct Placidian mundane primary direction arc in degrees [0, 360).",
    "compute_placidian_pair_arcs":
        "Compute Placidian (direct, converse) primary direction arcs for a single pair.",
    "compute_placidian_arcs_matrix":
        "Compute NxN matrix of Placidian (direct, converse) primary direction arcs with GIL released.",
}


def test_registration_order(native):
    names = [n for n in vars(native) if n in ORDER]
    assert names == [n for n in ORDER if hasattr(native, n)]
    assert names == ORDER


@pytest.mark.parametrize("name, doc", sorted(DOCS.items()))
def test_docstrings(native, name, doc):
    assert getattr(native, name).__doc__ == doc


@pytest.mark.parametrize("name", [n for n in ORDER[:6] if n != "NativeSpeculumPoint"])
def test_no_docstring(native, name):
    assert getattr(native, name).__doc__ is None


def test_keyword_arguments(native):
    assert native.calculate_houses_cusps(
        armc=10.0, obliquity=23.4, lat=40.0, asc=0.0, mc=0.0, system="E")[0] == 0.0
    assert native.compute_placidian_pair_arcs(
        sig=native.NativeSpeculumPoint(), prom=native.NativeSpeculumPoint()) == (0.0, 0.0)
    assert native.under_pole_w(ra=5.0, dec=0.0, is_eastern=True, pole_deg=10.0) == 5.0
