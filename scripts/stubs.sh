#!/usr/bin/env bash
# Regenerates src/module/_orrim_native.pyi from a build that keeps the generated
# signatures (the shipped module leaves them out of its docstrings).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${ORRIM_VENV:-$root/.venv}"
"$venv/bin/python" -m pip install -q pybind11-stubgen
ORRIM_VENV="$venv" bash scripts/dev-build.sh stubs -DORRIM_STUB_SIGNATURES=ON
out="$(mktemp -d)"
PYTHONPATH="build/stubs" "$venv/bin/python" -m pybind11_stubgen _orrim_native -o "$out"
# Two corrections make the stub describe the module exactly (scripts/wheel_check.sh
# checks it with mypy's stubtest): the module defines no __all__ (every name without a
# leading underscore is public), and its classes are made by pybind11's metaclass,
# declared under a private name that exists only in the stub.
"$venv/bin/python" - "$out/_orrim_native.pyi" src/module/_orrim_native.pyi <<'PY'
import re
import sys

text = open(sys.argv[1]).read()
text = re.sub(r"^__all__: .*\n", "", text, flags=re.M)
# An argument whose default is None accepts None.
text = re.sub(r"(\w+): ([\w.]+) = None", r"\1: \2 | None = None", text)
text = re.sub(r"^class (\w+):", r"class \1(metaclass=_pybind11_type):", text, flags=re.M)
head, sep, rest = text.partition("\nclass ")
meta = ("\nclass _pybind11_type(type):\n"
        "    \"\"\"Metaclass of the module's classes (pybind11's own type).\"\"\"\n")
open(sys.argv[2], "w").write(head + meta + sep + rest)
PY
rm -rf "$out"
