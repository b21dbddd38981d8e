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
cp "$out/_orrim_native.pyi" src/module/_orrim_native.pyi
rm -rf "$out"
