"""The module frame: docstring, interpreter check, reuse of an initialised module."""

import importlib
import os
import shutil
import subprocess
import sys

import pytest


def test_docstring(native):
    assert native.__doc__ == "Orrim Native Backend Forge"


def test_reimport_reuses_the_initialised_module(native):
    saved = sys.modules.pop("_orrim_native")
    try:
        again = importlib.import_module("_orrim_native")
        assert again is saved
    finally:
        sys.modules["_orrim_native"] = saved


FAKE_VERSION_C = r"""
#include <stdlib.h>
const char *Py_GetVersion(void) { return getenv("ORRIM_FAKE_PY_VERSION"); }
"""


@pytest.fixture(scope="module")
def fake_version_lib(tmp_path_factory):
    """A preloadable library that makes the interpreter report a chosen version string."""
    cc = shutil.which("cc") or shutil.which("gcc")
    assert cc is not None, "the test command builds native code, so a C compiler is present"
    d = tmp_path_factory.mktemp("fakever")
    (d / "fake.c").write_text(FAKE_VERSION_C)
    lib = d / "libfakever.so"
    subprocess.run([cc, "-shared", "-fPIC", "-o", str(lib), str(d / "fake.c")], check=True)
    return str(lib)


@pytest.mark.parametrize(
    "version, accepted",
    [
        ("3.13.2 (main, Jan 1 2026) [GCC]", True),
        ("3.13.0", True),
        ("3.12.4 (main) [GCC]", False),
        ("3.14.0 (main) [GCC]", False),
        ("3.130.1", False),
    ],
)
def test_interpreter_version_check(native, fake_version_lib, version, accepted):
    code = "import _orrim_native; print('imported')"
    preload = " ".join(filter(None, [os.environ.get("LD_PRELOAD"), fake_version_lib]))
    env = dict(os.environ, LD_PRELOAD=preload, ORRIM_FAKE_PY_VERSION=version,
               PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, timeout=60)
    if accepted:
        assert out.stdout.strip() == "imported", out.stderr
    else:
        assert out.returncode != 0
        assert out.stderr.strip().splitlines()[-1] == (
            "ImportError: Python version mismatch: module was compiled for Python 3.13, "
            f"but the interpreter version is incompatible: {version}."
        )


def test_only_documented_operations_carry_a_docstring(native):
    documented = {"mean_obliquity_p03", "_physical_visibility_resolve_response_weights"}
    documented |= {n for n in dir(native) if n.startswith(("harmogram_", "compute_", "placidian_"))}
    for name in ("julian_day", "read_daf_catalog", "radec_to_vec3", "nutation_2000a", "convex_hull_2d"):
        assert getattr(native, name).__doc__ is None, name
    for name in documented & set(dir(native)):
        doc = getattr(native, name).__doc__
        assert doc and not doc.startswith(name + "("), name


def test_type_stub_lists_every_public_name(native):
    import ast
    import pathlib

    stub = pathlib.Path(__file__).resolve().parents[2] / "src" / "module" / "_orrim_native.pyi"
    tree = ast.parse(stub.read_text())
    declared = {
        node.name for node in tree.body if isinstance(node, (ast.ClassDef, ast.FunctionDef))
    } | {t.id for node in tree.body if isinstance(node, ast.Assign) for t in node.targets
         if isinstance(t, ast.Name) and t.id != "__all__"} | {
        node.target.id for node in tree.body
        if isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name)
        and node.target.id != "__all__"}  # module-level members such as STATION: EventType
    public = {n for n in dir(native) if not n.startswith("__")}
    # the stub names pybind11's metaclass of the classes, which the module does not export
    assert declared - {"_pybind11_type"} == public - {"__all__"}
