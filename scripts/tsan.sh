#!/usr/bin/env bash
# Builds the native test binary with ThreadSanitizer and runs it: every native test,
# including the concurrency stress cases (SPK and PCK handles closed under readers,
# leap-second reloads during conversions, nutation re-registration during evaluation),
# with no suppressions. Any report fails the run.
# Usage: scripts/tsan.sh [repeats of the stress cases, default 3]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
# Compiler cache keyed on paths relative to the checkout, so that another clone of the
# same sources (a CI run, a worktree) reuses the objects already compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
repeats="${1:-3}"
venv="${ORRIM_VENV:-$root/.venv}"
[ -x "$venv/bin/python" ] || bash scripts/setup.sh
"$venv/bin/cmake" -S . -B build/tsan -G Ninja -DCMAKE_MAKE_PROGRAM="$venv/bin/ninja" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORRIM_BUILD_TESTS=ON \
    -DORRIM_SANITIZE_THREAD=ON -DPython_EXECUTABLE="$venv/bin/python" \
    -Dpybind11_DIR="$("$venv/bin/python" -m pybind11 --cmakedir)" >/dev/null
"$venv/bin/cmake" --build build/tsan -j "${ORRIM_JOBS:-2}" --target orrim_native_tests
# halt_on_error makes the first report fail the binary; libgomp is not instrumented,
# so OpenMP regions run on the calling thread only.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 history_size=4"
export OMP_NUM_THREADS=1
build/tsan/orrim_native_tests
for i in $(seq 2 "$repeats"); do
    build/tsan/orrim_native_tests \
        -sf='*test_stress.cpp,*test_nutation.cpp,*test_leap_seconds.cpp,*test_evaluators.cpp'
done
echo "thread sanitizer: native tests clean ($repeats runs of the concurrency cases)"
