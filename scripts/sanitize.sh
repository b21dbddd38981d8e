#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${ORRIM_VENV:-$root/.venv}"
[ -x "$venv/bin/python" ] || bash scripts/setup.sh
ORRIM_VENV="$venv" bash scripts/dev-build.sh asan -DORRIM_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build/asan/orrim_native_tests
asan_rt="$(g++ -print-file-name=libasan.so)"
ubsan_rt="$(g++ -print-file-name=libubsan.so)"
LD_PRELOAD="$asan_rt $ubsan_rt" PYTHONMALLOC=malloc PYTHONPATH="$root/build/asan" \
    "$venv/bin/python" -m pytest tests -p no:cacheprovider "$@"
