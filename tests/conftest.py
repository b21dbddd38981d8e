"""Shared fixtures: the module, the real DE440 kernel and the leap-second kernel."""

import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))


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
