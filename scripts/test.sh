#!/usr/bin/env bash
# Builds everything and runs every test: the include-graph check, the native test binary,
# then the Python suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
ORRIM_BUILD_TESTS=ON bash scripts/setup.sh
.venv/bin/python scripts/check_includes.py
# The package's import graph: no cycle, the facade imported from the top floor only.
.venv/bin/python scripts/check_imports.py
# The package's annotations, strictly (settings in pyproject.toml).
.venv/bin/python -m mypy
build/release/orrim_native_tests
.venv/bin/python -m pytest tests "$@"
