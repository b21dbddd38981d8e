"""Fixtures for the time-scale and Earth-orientation tests: the real IAU 2000A nutation
tables from the repository's data file, registered once per session."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "tools"))

from nutation_tables import load_nutation_tables  # noqa: E402


@pytest.fixture(scope="session")
def nutation_tables(native):
    """Registers the IERS 2000_R06 tables; returns (ls_terms, pl_terms, ls_j0, pl_j0)."""
    tables = load_nutation_tables()
    native.set_nutation_2000a_tables(*tables)
    return tables
