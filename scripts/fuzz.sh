#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang-19, AddressSanitizer and
# UndefinedBehaviorSanitizer, writes the seed corpora, and runs every target for the
# given number of seconds (default 60). New inputs are kept in build/fuzz/work/<target>
# between runs; a crash, leak, sanitizer report, timeout or memory blow-up leaves its
# input in build/fuzz/artifacts/ and fails the script.
# Usage: scripts/fuzz.sh [seconds per target] [target ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(daf_catalog spk_kernel pck_kernel leap_seconds nutation difference_lines)

# clang-19 with its sanitizer runtimes, and its OpenMP (the record loops of the core
# include omp.h).
if ! command -v clang++-19 >/dev/null || [ ! -d /usr/lib/llvm-19/lib/clang/19/lib/linux ] ||
    [ ! -f /usr/lib/llvm-19/lib/clang/19/include/omp.h ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-19 libclang-rt-19-dev \
        libomp-19-dev >/dev/null
fi
venv="${ORRIM_VENV:-$root/.venv}"
[ -x "$venv/bin/python" ] || bash scripts/setup.sh

"$venv/bin/cmake" -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_MAKE_PROGRAM="$venv/bin/ninja" \
    -DCMAKE_CXX_COMPILER=clang++-19 >/dev/null
"$venv/bin/cmake" --build build/fuzz -j "${ORRIM_JOBS:-2}"
"$venv/bin/python" tests/fuzz/make_corpus.py build/fuzz/corpus

declare -A dict=([daf_catalog]=daf [spk_kernel]=daf [pck_kernel]=daf [leap_seconds]=lsk [difference_lines]=daf)
mkdir -p build/fuzz/artifacts
status=0
for t in "${targets[@]}"; do
    work="build/fuzz/work/$t"
    mkdir -p "$work"
    opts=(-max_total_time="$seconds" -max_len=4194304 -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$t-")
    [ -n "${dict[$t]:-}" ] && opts+=(-dict="tests/fuzz/${dict[$t]}.dict")
    log="build/fuzz/$t.log"
    if build/fuzz/fuzz_"$t" "${opts[@]}" "$work" "build/fuzz/corpus/$t" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        grep -E 'ERROR|SUMMARY|==[0-9]+==' "$log" | head -20 || true
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
    echo "fuzz $t: $result, ${seconds}s, ${runs:-0} executions, $cov, corpus $(ls "$work" | wc -l) inputs"
done
exit $status
