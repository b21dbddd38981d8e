"""Shared fixtures: the module, the real DE440 kernel, the leap-second kernel and the
IAU 2000A nutation tables from the repository's data file."""

import os
import pathlib
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))


@pytest.fixture(scope="session")
def native():
    import _orrim_native

    return _orrim_native


@pytest.fixture(scope="session")
def de440_path():
    from support.kernels import de440_path as find

    return find()


@pytest.fixture(scope="session")
def lsk_path():
    from support.kernels import lsk_path as find

    return find()


@pytest.fixture(scope="session")
def nutation_tables(native):
    """Registers the IERS 2000_R06 tables; returns (ls_terms, pl_terms, ls_j0, pl_j0)."""
    from nutation_tables import load_nutation_tables

    tables = load_nutation_tables()
    native.set_nutation_2000a_tables(*tables)
    return tables
