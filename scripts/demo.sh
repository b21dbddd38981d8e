#!/usr/bin/env bash
# Sets everything up and runs the demo sky computation on DE440.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
.venv/bin/python demo/sky.py "$@"
