#!/usr/bin/env bash
# Soak run of the installed module: eight host threads on shared kernel handles,
# evaluators, nutation and leap-second state with periodic closes, re-opens,
# re-registrations and reloads; checks every result against the sequential one and
# reports the growth of the resident size after warm-up.
# Usage: scripts/soak.sh [seconds=60] [threads=8]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
venv="${ORRIM_VENV:-$root/.venv}"
[ -x "$venv/bin/python" ] || bash scripts/setup.sh
"$venv/bin/python" tests/soak/soak.py "${1:-60}" "${2:-8}"
