#!/usr/bin/env bash
# Developer build into build/<name> (default: dev), reusing an existing virtual
# environment given by ORRIM_VENV (default .venv), with that environment's CMake and
# Ninja. Run the tests afterwards with
#   PYTHONPATH=build/<name> $ORRIM_VENV/bin/python -m pytest tests/...
#   build/<name>/orrim_native_tests
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# Compiler cache keyed on paths relative to the checkout, so that another clone of the
# same sources (a CI run, a worktree) reuses the objects already compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
name="${1:-dev}"
shift || true
venv="${ORRIM_VENV:-$root/.venv}"
"$venv/bin/cmake" -S . -B "build/$name" -G Ninja -DCMAKE_MAKE_PROGRAM="$venv/bin/ninja" \
    -DCMAKE_BUILD_TYPE=Release -DORRIM_BUILD_TESTS=ON \
    -DPython_EXECUTABLE="$venv/bin/python" \
    -Dpybind11_DIR="$("$venv/bin/python" -m pybind11 --cmakedir)" "$@" >/dev/null
"$venv/bin/cmake" --build "build/$name" -j "${ORRIM_JOBS:-2}"
