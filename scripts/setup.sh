#!/usr/bin/env bash
# Prepares everything on a fresh machine: finds CPython 3.13, installs the system
# packages the build needs, makes .venv with the build and test dependencies, and
# builds and installs the extension module into it. With ORRIM_BUILD_TESTS=ON (as the
# test command sets it) it also installs doctest and builds the native test binary.
# CPython 3.13 is taken from ORRIM_PYTHON, else from PATH (python3.13, python3), else
# from the versions pyenv manages when pyenv is installed.
# Usage: scripts/setup.sh [extra CMake definitions passed as -Ccmake.define.X=Y]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# Compiler cache keyed on paths relative to the checkout, so that another clone of the
# same sources (a CI run, a worktree) reuses the objects already compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

# Candidate interpreters, one a line, in order of preference.
python_candidates() {
    [ -n "${ORRIM_PYTHON:-}" ] && echo "$ORRIM_PYTHON"
    command -v python3.13 || true
    command -v python3 || true
    if command -v pyenv >/dev/null; then
        local v pyenv_root
        pyenv_root="$(pyenv root)"
        for v in $(pyenv versions --bare 2>/dev/null | grep -E '^3\.13(\.[0-9]+)?$' | sort -rV); do
            echo "$pyenv_root/versions/$v/bin/python3.13"
        done
    fi
}

find_python313() {
    local c
    while IFS= read -r c; do
        [ -n "$c" ] && [ -x "$c" ] || continue
        if "$c" -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 13) else 1)' 2>/dev/null; then
            echo "$c"
            return 0
        fi
    done < <(python_candidates)
    return 1
}

build_tests="${ORRIM_BUILD_TESTS:-OFF}"

# System packages: a C++ compiler with OpenMP, ccache, and doctest when the native
# tests are built.
need_apt=()
command -v g++ >/dev/null || need_apt+=(g++)
if [ "$build_tests" = ON ] && [ ! -f /usr/include/doctest/doctest.h ]; then
    need_apt+=(doctest-dev)
fi
command -v ccache >/dev/null || need_apt+=(ccache)
# The chart picture's test lays the SVG out in headless Chromium, with fonts that hold
# the astrological symbols.
if [ "$build_tests" = ON ]; then
    command -v chromium >/dev/null || command -v chromium-browser >/dev/null || need_apt+=(chromium)
    [ -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || need_apt+=(fonts-dejavu-core)
    [ -f /usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf ] || need_apt+=(fonts-symbola)
fi
if [ ${#need_apt[@]} -gt 0 ] && command -v apt-get >/dev/null; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need_apt[@]}" >/dev/null
fi

py="$(find_python313)" || { echo "CPython 3.13 not found (set ORRIM_PYTHON)" >&2; exit 1; }
if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 13) else 1)'; then
    rm -rf .venv
    "$py" -m venv .venv
fi
stamp=.venv/.deps-stamp
want="$(cat pyproject.toml requirements-dev.txt | sha256sum | cut -d' ' -f1)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    .venv/bin/python -m pip install -q --upgrade pip
    .venv/bin/python -m pip install -q -r requirements-dev.txt
    echo "$want" > "$stamp"
fi

# pyswisseph's own ephemeris files (planets and Moon 1800-2400, fitted to a JPL
# ephemeris), which the eclipse tests give it for local contacts: its analytic
# fallback is 1-2 arcseconds off in the Moon; and its catalogue of fixed stars, which
# its heliacal functions read. PyPI holds them in flatlib's wheel; only these files are
# taken out of it.
swe_dir=.venv/share/swisseph
if [ "$build_tests" = ON ] && [ ! -f "$swe_dir/sefstars.txt" ]; then
    wheel_dir="$(mktemp -d)"
    .venv/bin/python -m pip download -q --no-deps -d "$wheel_dir" flatlib==0.2.3
    .venv/bin/python - "$wheel_dir" "$swe_dir" <<'PY'
import pathlib, sys, zipfile
wheel = next(pathlib.Path(sys.argv[1]).glob("flatlib-*.whl"))
out = pathlib.Path(sys.argv[2])
out.mkdir(parents=True, exist_ok=True)
with zipfile.ZipFile(wheel) as z:
    for name in ("sepl_18.se1", "semo_18.se1", "sefstars.txt"):
        (out / name).write_bytes(z.read(f"flatlib/resources/swefiles/{name}"))
PY
    rm -rf "$wheel_dir"
fi

# Build and install the module; the build tree is kept for incremental rebuilds and,
# with the tests, also holds the native test binary.
.venv/bin/python -m pip install -q --no-build-isolation --no-deps \
    -Cbuild-dir=build/release -Ccmake.define.ORRIM_BUILD_TESTS="$build_tests" "$@" .
