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
# The host interpreter is not instrumented, so the sanitizer runtimes of the compiler
# CMake chose for the build are preloaded into it.
cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' build/asan/CMakeCache.txt)"
runtime() {
    local path
    for name in "$@"; do
        path="$("$cxx" -print-file-name="$name")"
        if [ "$path" != "$name" ] && [ -e "$path" ]; then
            echo "$path"
            return 0
        fi
    done
    echo "no runtime $* of $cxx" >&2
    return 1
}
asan_rt="$(runtime libasan.so libclang_rt.asan-x86_64.so libclang_rt.asan.so)"
ubsan_rt="$(runtime libubsan.so libclang_rt.ubsan_standalone-x86_64.so libclang_rt.ubsan_standalone.so)"
LD_PRELOAD="$asan_rt $ubsan_rt" PYTHONMALLOC=malloc PYTHONPATH="$root/build/asan" \
    "$venv/bin/python" -m pytest tests -p no:cacheprovider "$@"
