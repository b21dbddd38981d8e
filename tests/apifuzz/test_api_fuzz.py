"""A fixed, bounded run of the public-API fuzz driver (api_fuzz.py): every public
function and method called with drawn arguments in worker processes, none of them
crashing, hanging, raising an undocumented error or returning a non-finite number."""

from __future__ import annotations

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import api_fuzz  # noqa: E402


def test_the_public_api_survives_fuzzed_calls():
    report = api_fuzz.run(seconds=None, calls=1200, seed=20270104, per_worker=600)
    findings = [f for f in report["findings"]
                if not any(f["call"].startswith(c) and f["finding"].startswith(k)
                           for c, k in api_fuzz.KNOWN_ELSEWHERE)]
    assert report["calls"] == 1200
    assert report["functions_called"] == report["targets"]
    assert findings == []
