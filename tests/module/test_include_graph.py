"""The include-graph check of src/: the tree passes, and a cycle or a kernels/ payload
file reaching evaluators/ is reported."""

import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check_includes.py"


def check(src):
    return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True)


def test_source_tree_is_acyclic_and_layered():
    result = check(ROOT / "src")
    assert result.returncode == 0, result.stdout


def write(root, name, *includes):
    path = root / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("".join(f'#include "{i}"\n' for i in includes))


def test_cycle_is_reported(tmp_path):
    write(tmp_path, "a/x.hpp", "a/y.hpp")
    write(tmp_path, "a/y.hpp", "a/x.hpp")
    result = check(tmp_path)
    assert result.returncode == 1
    assert "include cycle: a/x.hpp -> a/y.hpp -> a/x.hpp" in result.stdout


def test_only_kernel_handles_reach_evaluators(tmp_path):
    write(tmp_path, "evaluators/leaf.hpp")
    write(tmp_path, "kernels/spk_kernel.hpp", "evaluators/leaf.hpp")
    write(tmp_path, "kernels/pck_kernel.cpp", "evaluators/leaf.hpp")
    write(tmp_path, "kernels/lagrange.hpp", "evaluators/leaf.hpp")
    result = check(tmp_path)
    assert result.returncode == 1
    assert result.stdout.splitlines()[:-1] == [
        "layering: kernels/lagrange.hpp includes evaluators/leaf.hpp "
        "(only the kernel handles may reach evaluators/)"
    ]
