#!/usr/bin/env bash
# Prepares everything on a fresh machine: finds CPython 3.13, installs the system
# packages the build and tests need, makes .venv with the build and test dependencies,
# and builds and installs the extension module into it.
# Usage: scripts/setup.sh [extra CMake definitions passed as -Ccmake.define.X=Y]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

find_python313() {
    local c
    for c in "${ORRIM_PYTHON:-}" "$(command -v python3.13 || true)" \
        "$(PYENV_VERSION=3.13.0 pyenv which python3.13 2>/dev/null || true)" \
        "$HOME"/.pyenv/versions/3.13*/bin/python3.13 \
        /root/.pyenv/versions/3.13*/bin/python3.13 \
        /usr/local/bin/python3.13 /usr/bin/python3.13; do
        [ -n "$c" ] && [ -x "$c" ] || continue
        if "$c" -c 'import sys; sys.exit(0 if sys.version_info[:2] == (3, 13) else 1)' 2>/dev/null; then
            echo "$c"
            return 0
        fi
    done
    return 1
}

# System packages: a C++ compiler with OpenMP, doctest for the native tests, ccache.
need_apt=()
command -v g++ >/dev/null || need_apt+=(g++)
[ -f /usr/include/doctest/doctest.h ] || need_apt+=(doctest-dev)
command -v ccache >/dev/null || need_apt+=(ccache)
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

# Build and install the module; the build tree is kept for incremental rebuilds and
# also holds the native test binary.
.venv/bin/python -m pip install -q --no-build-isolation --no-deps \
    -Cbuild-dir=build/release -Ccmake.define.ORRIM_BUILD_TESTS=ON "$@" .
